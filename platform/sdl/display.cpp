// SDL2 window display: the VGA framebuffer in a window, integer-scaled with
// nearest neighbours and letterboxed at 4:3; keys fed to the BIOS queue.
//
// Two ways to put pixels on the screen, chosen by what the machine has:
// - an accelerated SDL_Renderer with a streaming texture, where OpenGL (or
//   whatever SDL picks) runs on a real GPU;
// - the window's own surface, scaled by us, with only changed rectangles
//   sent (MIT-SHM on X11), where it does not. SDL's GL renderer on Mesa's
//   software rasterisers (llvmpipe and friends, as under Xvfb) keeps a dozen
//   threads busy and costs more than the whole program should.
// Creating a GL context just to ask would itself load the software
// rasteriser (about 90 ms and 60 MB here), so on X11 we first ask the server
// for direct rendering (DRI3 or DRI2): without it, as on Xvfb, Xvnc or
// Xephyr, any GL would be software, and we take the surface at once. With
// it we make the renderer and still drop it if its GL turns out to be a
// software one. SDL_RENDER_DRIVER (SDL's own hint) overrides the choice:
// "software" takes the surface, any other value the renderer.
#include "display/damage.h"
#include "display/display.h"
#include "machine/keyboard.h"
#include "display/pacer.h"
#include "sdl/keys.h"
#include "dos/system.h"
#include "machine/vga.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <poll.h>

namespace {

constexpr const char *TITLE = "Velvet Eclipse Lancer Knights";

SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr;

bool repaint_all = true;

// Where the GPU presents, the banner wakes with every 60 Hz display frame.
// Without one, each wake and present is a round trip to the X server and a
// dozen system calls; at 60 a second that alone took the program past 1% of
// a core (1.0-1.2% measured under Xvfb, against 0.6% at 30), so there it
// wakes with every second frame, running twice the passes each time. Keys
// still wake it at once and their echo is presented at once.
constexpr int GPU_WAKE_HZ = 60, SOFTWARE_WAKE_HZ = 30;
Pacer pacer;
bool key_taken = false;     // a key ended the last pace: show its echo first
uint32_t enter_swallowed = 0; // scancode of an Alt+Enter whose release we eat

Display *x_display = nullptr;     // the X11 connection, when that is SDL's driver
Window x_window = 0;              // and the window on it
int64_t last_key_us = -(1 << 30); // when the last key event came
constexpr int64_t KEY_AFTERGLOW_US = 1000000;
constexpr int FRAME_MS = 1000 / Pacer::FRAME_HZ; // input-method text, looked for this often

int64_t now_us()
{
    static const uint64_t freq = SDL_GetPerformanceFrequency();
    uint64_t c = SDL_GetPerformanceCounter();
    return (int64_t)(c / freq * 1000000 + c % freq * 1000000 / freq);
}

// --- choosing the path -------------------------------------------------------

// Notes the X11 connection and window, when X11 is SDL's driver.
void find_x11()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        x_display = info.info.x11.display;
        x_window = info.info.x11.window;
    }
}

bool server_has_direct_rendering()
{
    if (!x_display)
        return true;  // not X11: let the renderer's own report decide
    int op, ev, err;
    return XQueryExtension(x_display, "DRI3", &op, &ev, &err) || XQueryExtension(x_display, "DRI2", &op, &ev, &err);
}

// True if the renderer draws through a GL that runs on the CPU.
bool renderer_is_software()
{
    SDL_RendererInfo ri;
    if (SDL_GetRendererInfo(renderer, &ri) != 0 || (ri.flags & SDL_RENDERER_SOFTWARE))
        return true;
    if (std::strncmp(ri.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char *(*)(unsigned);
    auto get_string = (GetString)SDL_GL_GetProcAddress("glGetString");
    const char *name = get_string ? (const char *)get_string(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name)
        return false;
    for (const char *soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, soft))
            return true;
    return false;
}

bool make_renderer()
{
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer)
        return false;
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, vga::W, vga::H);
    if (!texture || SDL_RenderSetLogicalSize(renderer, vga::W, vga::H) != 0 ||
        SDL_RenderSetIntegerScale(renderer, SDL_TRUE) != 0) {
        if (texture)
            SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        texture = nullptr;
        renderer = nullptr;
        return false;
    }
    return true;
}

void drop_renderer()
{
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    texture = nullptr;
    renderer = nullptr;
}

bool choose_path()
{
    const char *want = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (want && *want) {
        if (SDL_strcasecmp(want, "software") == 0)
            return true;
        return make_renderer();
    }
    if (server_has_direct_rendering() && make_renderer()) {
        if (!renderer_is_software())
            return true;
        drop_renderer();
    }
    return true;
}

// --- the surface path ----------------------------------------------------------

// Where the 640 x 480 picture sits in an area of w x h pixels.
struct Placement {
    int scale, x, y;
};

Placement place(int w, int h)
{
    int s = std::max(1, std::min(w / vga::W, h / vga::H));
    return {s, (w - vga::W * s) / 2, (h - vga::H * s) / 2};
}

// The part of the surface the window really shows. SDL takes the size it
// asked for as the window's size, also where nobody granted it (full screen
// asked of a window manager that ignored it): the surface then has a size
// the X window does not, and a picture centred in it would be cut off. The
// X server knows; asked only when the window's size may have changed.
int area_w, area_h;

void measure_area(const SDL_Surface *surf)
{
    area_w = surf->w;
    area_h = surf->h;
    XWindowAttributes a;
    if (x_display && XGetWindowAttributes(x_display, x_window, &a)) {
        area_w = std::min(area_w, a.width);
        area_h = std::min(area_h, a.height);
    }
}

// Draws the framebuffer rectangle [x0, x1) x [y0, y1) into the surface, each
// pixel a scale x scale block.
template <typename Pixel>
void draw_rect(SDL_Surface *surf, const Placement &p, const Pixel *rgb, int x0, int y0, int x1, int y1)
{
    int s = p.scale;
    // Clip to the area shown, which is only smaller than the picture while
    // the window is below 640 x 480.
    while (x0 < x1 && p.x + x0 * s < 0)
        x0++;
    while (x1 > x0 && p.x + x1 * s > area_w)
        x1--;
    if (x0 >= x1)
        return;
    int dx0 = p.x + x0 * s, bytes = (x1 - x0) * s * (int)sizeof(Pixel);
    for (int y = y0; y < y1; y++) {
        int first = std::max(p.y + y * s, 0), last = std::min(p.y + (y + 1) * s, area_h);
        if (first >= last)
            continue;
        const uint8_t *src = vga::fb + y * vga::W;
        uint8_t *row = (uint8_t *)surf->pixels + first * surf->pitch + dx0 * sizeof(Pixel);
        Pixel *d = (Pixel *)row;
        if (s == 1) {
            for (int x = x0; x < x1; x++)
                *d++ = rgb[src[x] & 15];
        } else {
            for (int x = x0; x < x1; x++) {
                Pixel c = rgb[src[x] & 15];
                for (int k = 0; k < s; k++)
                    *d++ = c;
            }
        }
        for (int r = first + 1; r < last; r++)
            std::memcpy((uint8_t *)surf->pixels + r * surf->pitch + dx0 * sizeof(Pixel), row, bytes);
    }
}

template <typename Pixel>
void present_surface_as(SDL_Surface *surf)
{
    Pixel rgb[16];
    for (int i = 0; i < 16; i++)
        rgb[i] = (Pixel)SDL_MapRGB(surf->format, vga::palette[i][0], vga::palette[i][1], vga::palette[i][2]);
    bool all = repaint_all;
    if (all) {
        measure_area(surf);
        SDL_FillRect(surf, nullptr, SDL_MapRGB(surf->format, 0, 0, 0));
    }
    // Never past the surface, should SDL have made a new one in between.
    area_w = std::min(area_w, surf->w);
    area_h = std::min(area_h, surf->h);
    Placement p = place(area_w, area_h);
    static SDL_Rect rects[vga::TILES_X * vga::TILES_Y];
    int n = 0;
    damage::changed_runs(all, [&](int x0, int y0, int x1, int y1) {
        draw_rect<Pixel>(surf, p, rgb, x0, y0, x1, y1);
        rects[n++] = {p.x + x0 * p.scale, p.y + y0 * p.scale, (x1 - x0) * p.scale, (y1 - y0) * p.scale};
    });
    if (all)
        SDL_UpdateWindowSurface(window);
    else if (n > 0)
        SDL_UpdateWindowSurfaceRects(window, rects, n);
}

void present_surface()
{
    SDL_Surface *surf = SDL_GetWindowSurface(window);
    if (!surf)
        return;
    if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0)
        return;
    if (surf->format->BytesPerPixel == 4)
        present_surface_as<uint32_t>(surf);
    else if (surf->format->BytesPerPixel == 2)
        present_surface_as<uint16_t>(surf);
    if (SDL_MUSTLOCK(surf))
        SDL_UnlockSurface(surf);
    repaint_all = false;
}

// --- the renderer path ---------------------------------------------------------

void present_renderer()
{
    uint32_t argb[16];
    for (int i = 0; i < 16; i++)
        argb[i] = 0xFF000000u | vga::palette[i][0] << 16 | vga::palette[i][1] << 8 | vga::palette[i][2];
    static uint32_t run[vga::W * vga::TILE];
    bool changed = repaint_all;
    damage::changed_runs(repaint_all, [&](int x0, int y0, int x1, int y1) {
        int w = x1 - x0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                run[(y - y0) * w + (x - x0)] = argb[vga::fb[y * vga::W + x] & 15];
        SDL_Rect r = {x0, y0, w, y1 - y0};
        SDL_UpdateTexture(texture, &r, run, w * 4);
        changed = true;
    });
    if (changed) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    repaint_all = false;
}

void present()
{
    if (!vga::any_dirty && !repaint_all)
        return;
    if (renderer)
        present_renderer();
    else
        present_surface();
}

// --- full screen -----------------------------------------------------------------

// SDL's desktop full screen on X11 is a request to the window manager. With
// none that grants it (a bare X server has none at all) nothing happens, and
// SDL counts the window as the screen's size from then on, in and after full
// screen. There the window covers its display itself, and goes back to where
// it was.
bool own_fullscreen = false;
SDL_Rect windowed_rect;

// True unless this is X11 and no running window manager says it does
// _NET_WM_STATE_FULLSCREEN.
bool wm_does_fullscreen()
{
    if (!x_display)
        return true;
    Window root = DefaultRootWindow(x_display);
    auto property = [&](Window w, const char *name, Atom type, long length, unsigned long *n) -> unsigned char * {
        Atom got_type;
        int format;
        unsigned long after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(x_display, w, XInternAtom(x_display, name, False), 0, length, False, type, &got_type,
                               &format, n, &after, &data) != Success || got_type != type || format != 32) {
            if (data)
                XFree(data);
            *n = 0;
            return nullptr;
        }
        return data;
    };
    // A manager shows it runs by a window of its own that names itself.
    auto check_of = [&](Window w) {
        unsigned long n;
        unsigned char *data = property(w, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1, &n);
        Window found = n == 1 ? (Window)((unsigned long *)data)[0] : None;
        if (data)
            XFree(data);
        return found;
    };
    Window wm = check_of(root);
    if (wm == None || check_of(wm) != wm)
        return false;
    unsigned long n;
    unsigned char *data = property(root, "_NET_SUPPORTED", XA_ATOM, 4096, &n);
    Atom full = XInternAtom(x_display, "_NET_WM_STATE_FULLSCREEN", False);
    bool found = false;
    for (unsigned long i = 0; i < n && !found; i++)
        found = (Atom)((unsigned long *)data)[i] == full;
    if (data)
        XFree(data);
    return found;
}

void toggle_fullscreen()
{
    repaint_all = true;
    if (own_fullscreen) {
        own_fullscreen = false;
        SDL_SetWindowSize(window, windowed_rect.w, windowed_rect.h);
        SDL_SetWindowPosition(window, windowed_rect.x, windowed_rect.y);
        return;
    }
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(window, 0);
        return;
    }
    if (wm_does_fullscreen()) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect screen;
    int d = SDL_GetWindowDisplayIndex(window);
    if (d < 0 || SDL_GetDisplayBounds(d, &screen) != 0)
        return;
    SDL_GetWindowPosition(window, &windowed_rect.x, &windowed_rect.y);
    SDL_GetWindowSize(window, &windowed_rect.w, &windowed_rect.h);
    own_fullscreen = true;
    SDL_SetWindowPosition(window, screen.x, screen.y);
    SDL_SetWindowSize(window, screen.w, screen.h);
    SDL_RaiseWindow(window);
}

// --- events --------------------------------------------------------------------

bool is_enter(const SDL_Keysym &k)
{
    return k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
}

void handle(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_QUIT:
        system_abort();
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            system_abort();
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED)
            repaint_all = true;
        return;
    case SDL_KEYDOWN:
        last_key_us = now_us();
        // Alt+Enter belongs to the window, as a full-screen switch.
        if (is_enter(e.key.keysym) && (e.key.keysym.mod & KMOD_ALT)) {
            enter_swallowed = e.key.keysym.scancode;
            if (!e.key.repeat)
                toggle_fullscreen();
            return;
        }
        break;
    case SDL_KEYUP:
        if (enter_swallowed && e.key.keysym.scancode == (SDL_Scancode)enter_swallowed) {
            enter_swallowed = 0;
            return;
        }
        break;
    default:
        break;
    }
    sdl_keys_event(e);
}

// Handles everything SDL has queued; pump says whether to fetch new events
// from the system first (SDL_WaitEventTimeout has just done that).
void drain(bool pump)
{
    SDL_Event e;
    if (pump)
        SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        handle(e);
}

// Sleeps until an event arrives or until the deadline (-1: none), then
// handles what came. On X11 we sleep on the server connection ourselves and
// let SDL pump only when something arrived: SDL's pump reads the socket a
// dozen times on every wake-up, which at 60 frames a second was half the
// program's CPU. For a moment after each key SDL pumps on every wake-up
// anyway, so text that an input method sends later (over D-Bus, not X)
// is picked up within a frame.
void wait_events(int64_t deadline_us)
{
    int timeout = -1;
    if (deadline_us >= 0) {
        int64_t left = deadline_us - now_us();
        if (left <= 0)
            return;
        timeout = (int)((left + 999) / 1000);
    }
    if (x_display) {
        bool keys_lately = now_us() - last_key_us < KEY_AFTERGLOW_US;
        if (keys_lately && (timeout < 0 || timeout > FRAME_MS))
            timeout = FRAME_MS;
        if (XEventsQueued(x_display, QueuedAlready) == 0) {
            XFlush(x_display);
            pollfd p = {ConnectionNumber(x_display), POLLIN, 0};
            if (poll(&p, 1, timeout) <= 0 && !keys_lately)
                return;
        }
        drain(true);
        return;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeout)) {
        handle(e);
        drain(false);
    }
}

// Opens the window at the largest integer scale at which the picture fits
// the usable area of its display, counted in real output pixels (a HiDPI
// output has more of them than the window has points).
void size_window()
{
    int ww, wh, pw, ph;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    if (ww <= 0 || wh <= 0 || pw <= 0 || ph <= 0)
        return;
    SDL_Rect usable;
    int d = SDL_GetWindowDisplayIndex(window);
    int s = 1;
    if (d >= 0 && SDL_GetDisplayUsableBounds(d, &usable) == 0)
        s = std::max(1, std::min((int)((int64_t)usable.w * pw / ww / vga::W),
                                 (int)((int64_t)usable.h * ph / wh / vga::H)));
    SDL_SetWindowMinimumSize(window, (vga::W * ww + pw - 1) / pw, (vga::H * wh + ph - 1) / ph);
    SDL_SetWindowSize(window, (vga::W * s * ww + pw - 1) / pw, (vga::H * s * wh + ph - 1) / ph);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

} // namespace

bool display_open()
{
    // The kernel's own handlers end the run on SIGINT, SIGTERM and SIGHUP.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The surface path wants the server's own framebuffer, not a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    // With no display SDL quietly falls back to an invisible one.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) {
        SDL_Quit();
        return false;
    }
    window = SDL_CreateWindow(TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, vga::W, vga::H,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        SDL_Quit();
        return false;
    }
    find_x11();
    size_window();
    choose_path();
    SDL_ShowWindow(window);
    SDL_StartTextInput();
    drain(true);
    repaint_all = true;
    present();
    pacer = Pacer(Pacer::PASS_RATE, renderer ? GPU_WAKE_HZ : SOFTWARE_WAKE_HZ);
    pacer.start(now_us());
    return true;
}

void display_close()
{
    if (!window)
        return;
    SDL_StopTextInput();
    if (renderer)
        drop_renderer();
    SDL_DestroyWindow(window);
    window = nullptr;
    x_display = nullptr;
    x_window = 0;
    own_fullscreen = false;
    SDL_Quit();
}

// Events are looked at only while sleeping: each look costs SDL's X11 pump a
// dozen socket reads, and the passes between two sleeps take microseconds.
void display_pace()
{
    if (key_taken) {
        present();
        key_taken = false;
    }
    while (kbd::count() == 0) {
        if (pacer.take_pass(now_us()))
            return;
        present();
        wait_events(pacer.next_frame_us());
    }
    key_taken = true;
}

void display_wait_key()
{
    drain(true);
    while (kbd::count() == 0) {
        present();
        wait_events(-1);
    }
    key_taken = true;
}
