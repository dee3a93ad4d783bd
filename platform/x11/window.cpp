// The X11 window backend: an SDL2 window, the VGA framebuffer in it
// letterboxed at 4:3, integer-scaled while that fills the window well and
// fitted to it otherwise; keys fed to the BIOS queue. It opens on any of
// SDL's drivers the user asks for that no other backend names.
//
// What it does of a backend's job (platform/README.md, "Adding a backend"):
//   frame loop     60 wakes a second where a GPU presents, 30 without; the
//                  wait sleeps on the X connection (x11::sleep)
//   presenting     present.cpp: a GPU texture, or the changed pixels as an X
//                  image (x11_image.cpp) or SDL's window surface
//   first frame    where the X image presents, the window is made and shown
//                  before SDL is up, which then takes it (first_window.cpp)
//   keys           x11/keys.cpp, input-method text too; focus lost releases all
//   paste          the keys kbd::is_paste names, from SDL's clipboard
//   full screen    Alt+Enter: the desktop's, or the window covering its display
//                  where no window manager grants it
//   opening size   picture::opening of the display's usable area less the
//                  window manager's frame (x11::frame_extents); with no
//                  manager, kept on a screen made smaller (xrandr)
//   class, icons   the app id as X class; 16, 32 and 64 pixel icons
//                  (window_icon.cpp); no pointer in full screen
//   HiDPI          every size in output pixels (SDL_WINDOW_ALLOW_HIGHDPI)
//   no display     open false: the server could not be reached, or only SDL's
//                  invisible drivers
//   display lost   ending::end(Why::display_lost): Xlib's IO error (x11.cpp), or the
//                  picture no longer shown (window/display.cpp)
//   window closed  ending::window_closed
// Here are opening, events, full screen and the backend's row.
#include "window/backend.h"

#include "atspi/atspi.h"
#include "display/alt_enter.h"
#include "display/frame_loop.h"
#include "display/pacer.h"
#include "display/picture.h"
#include "host/ending.h"
#include "host/system.h"
#include "machine/vga.h"
#include "x11/first_window.h"
#include "x11/keys.h"
#include "x11/present.h"
#include "x11/window_icon.h"
#include "x11/x11.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

SDL_Window *window = nullptr;
// The window is up before SDL (first_window.h), which takes it once the
// first picture is shown.
bool sdl_due = false, presented = false;

// Where the GPU presents, the banner wakes with every 60 Hz display frame.
// Without one, each wake and present is a round trip to the X server and a
// dozen system calls, so there it wakes with every second frame, running
// twice the passes each time. Keys still wake it at once and their echo is
// presented at once.
constexpr int GPU_WAKE_HZ = 60, SOFTWARE_WAKE_HZ = 30;
AltEnter alt_enter; // by SDL scancode
// A screen reader kept the last key for itself: SDL's key event for it, and
// the text it typed, do not reach the program.
bool reader_kept = false;

int64_t last_key_us = -(1 << 30); // when the last key event came
constexpr int64_t KEY_AFTERGLOW_US = 1000000;
constexpr int FRAME_MS = 1000 / Pacer::FRAME_HZ; // input-method text, looked for this often

using frame_loop::now_us;

// --- full screen -----------------------------------------------------------------

// SDL's desktop full screen on X11 is a request to the window manager. With
// none that grants it (a bare X server has none at all) nothing happens, and
// SDL counts the window as the screen's size from then on, in and after full
// screen. There the window covers its display itself, and goes back to where
// it was.
bool own_fullscreen = false;
SDL_Rect windowed_rect;

void switch_fullscreen()
{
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
    if (x11::wm_does_fullscreen()) {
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

// In full screen the pointer would sit over the picture: hidden there.
void toggle_fullscreen()
{
    present::repaint_all();
    switch_fullscreen();
    first_window::keep_hints();
    bool full = own_fullscreen || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    SDL_ShowCursor(full ? SDL_DISABLE : SDL_ENABLE);
    ending::full_screen(full);
}

// With no window manager nothing keeps the window on a screen made smaller
// (xrandr): it is moved back onto it, and made smaller where it no longer
// fits; in full screen it covers the new screen.
void keep_on_screen(int screen_w, int screen_h)
{
    if (x11::wm_running() || screen_w <= 0 || screen_h <= 0)
        return;
    present::repaint_all();
    if (own_fullscreen) {
        SDL_SetWindowPosition(window, 0, 0);
        SDL_SetWindowSize(window, screen_w, screen_h);
        first_window::keep_hints();
        return;
    }
    int x, y, w, h;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    int fit_w = std::min(w, screen_w), fit_h = std::min(h, screen_h);
    if (fit_w != w || fit_h != h)
        SDL_SetWindowSize(window, fit_w, fit_h);
    int on_x = std::clamp(x, 0, screen_w - fit_w), on_y = std::clamp(y, 0, screen_h - fit_h);
    if (on_x != x || on_y != y)
        SDL_SetWindowPosition(window, on_x, on_y);
    first_window::keep_hints();
}

// --- events --------------------------------------------------------------------

// The server's key event comes before SDL's: a screen reader hears it first.
void to_reader(const SDL_SysWMmsg *msg)
{
    x11::Key k;
    if (!x11::key_of(msg, &k))
        return;
    reader_kept = atspi::key({k.pressed, k.keycode, k.keysym, k.state, k.time, k.text.c_str(), k.is_text});
}

void handle(const SDL_Event &e)
{
    if (reader_kept) {
        if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT || e.type == SDL_TEXTEDITING) {
            if (e.type == SDL_KEYUP || e.type == SDL_KEYDOWN)
                reader_kept = e.type == SDL_KEYDOWN; // its text may follow
            return;
        }
    }
    switch (e.type) {
    case SDL_SYSWMEVENT: {
        // The server's own key events only while a screen reader takes keys.
        int w, h;
        if (x11::screen_resized(e, &w, &h))
            keep_on_screen(w, h);
        else if (atspi::wants_keys())
            to_reader(e.syswm.msg);
        return;
    }
    case SDL_QUIT:
        ending::window_closed();
        return;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            ending::window_closed();
            return;
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            atspi::focus(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN)
            present::repaint_all();
        return;
    case SDL_KEYDOWN:
        last_key_us = now_us();
        switch (alt_enter.down(e.key.keysym.scancode,
                               e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER,
                               e.key.keysym.mod & KMOD_ALT, e.key.repeat)) {
        case AltEnter::SWITCH:
            toggle_fullscreen();
            return;
        case AltEnter::EAT:
            return;
        case AltEnter::PASS:
            break;
        }
        break;
    case SDL_KEYUP:
        if (alt_enter.up(e.key.keysym.scancode) == AltEnter::EAT)
            return;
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

// --- the backend's row -------------------------------------------------------------

// On X11 we sleep on the server connection ourselves and let SDL pump only
// when something arrived: SDL's pump reads the socket a dozen times on every
// wake-up, which at 60 frames a second was half the program's CPU. For a
// moment after each key SDL pumps on every wake-up anyway, so text that an
// input method sends later (over D-Bus, not X) is picked up within a frame.
// SDL comes up once the first picture is on the screen, and takes the window.
bool sdl_up()
{
    if (!sdl_due)
        return true;
    if (!presented)
        return false;
    sdl_due = false;
    if (!(window = first_window::hand_over()))
        ending::end(ending::Why::display_lost);
    sdl_keys_clipboard(x11::clipboard_text);
    SDL_StartTextInput();
    return true;
}

void wait_events(int timeout)
{
    if (!sdl_up())
        return;
    if (x11::attached()) {
        bool keys_lately = now_us() - last_key_us < KEY_AFTERGLOW_US;
        if (keys_lately && (timeout < 0 || timeout > FRAME_MS))
            timeout = FRAME_MS;
        // The first window's connection (its keys) and a screen reader's
        // bus join the wait.
        pollfd more[1 + atspi::MAX_FDS];
        int n = 0;
        if (first_window::opened())
            more[n++] = {first_window::fd(), POLLIN, 0};
        n += atspi::fds(more + n, &timeout);
        bool came = first_window::forward(false);
        came = x11::sleep(came ? 0 : timeout, more, n) || came;
        came = first_window::forward(first_window::opened() && more[0].revents) || came;
        atspi::dispatch();
        if (!came && !keys_lately)
            return;
        drain(true);
        return;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeout)) {
        handle(e);
        drain(false);
    }
}

void poll_events()
{
    if (!sdl_up())
        return;
    first_window::forward(true);
    drain(true);
    atspi::dispatch();
}

bool present_frame()
{
    bool shown = present::frame();
    presented = presented || shown;
    return shown;
}

// Opens the window as the picture would sit on the usable area of its
// display, counted in real output pixels (a HiDPI output has more of them
// than the window has points): at the largest integer scale that fits, or,
// on a screen too small for that, fitted to it and scaled down. The area
// is what the window manager's frame leaves, so that the whole window,
// title bar included, is on screen; on X11 the manager is asked for it
// before the window is mapped.
void size_window()
{
    int ww, wh, pw, ph;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    if (ww <= 0 || wh <= 0 || pw <= 0 || ph <= 0)
        return;
    SDL_Rect usable;
    int d = SDL_GetWindowDisplayIndex(window);
    if (d < 0 || SDL_GetDisplayUsableBounds(d, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!x11::frame_extents(&left, &right, &top, &bottom) &&
        SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    picture::Opening o =
        picture::opening_on(usable.x, usable.y, usable.w, usable.h, left, right, top, bottom, {ww, wh}, {pw, ph});
    SDL_SetWindowMinimumSize(window, o.min_w, o.min_h);
    SDL_SetWindowSize(window, o.w, o.h);
    // At the usual north-west gravity the manager puts the frame's corner
    // where the window is moved to.
    SDL_SetWindowPosition(window, o.x, o.y);
}

void set_title(const char *title)
{
    if (window)
        SDL_SetWindowTitle(window, title);
    else
        first_window::set_title(title);
}

// The display a driver would show the window on, by the environment.
std::string display_name()
{
    const char *name = std::getenv("DISPLAY");
    return name ? name : "";
}

// Opens the window on one of SDL's video drivers with a way to show the
// picture on it; why not, in why, if not.
bool open_on(const std::string &driver, const char *title, std::string *why)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *why = driver == "x11" ? "the X server " + display_name() + " could not be reached (" + SDL_GetError() + ")"
                               : "SDL's " + driver + " driver failed (" + SDL_GetError() + ")";
        return false;
    }
    // Asked for, SDL's invisible drivers still show nothing.
    const char *current = SDL_GetCurrentVideoDriver();
    if (!current || !std::strcmp(current, "offscreen") || !std::strcmp(current, "dummy")) {
        *why = "SDL's " + std::string(current ? current : driver.c_str()) + " driver shows nothing";
        SDL_Quit();
        return false;
    }
    *why = "the window on " + display_name() + " could not show the picture";
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, vga::W, vga::H,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window) {
        x11::attach(window);
        sdl_keys_clipboard(x11::clipboard_text);
        window_icon::show(window);
        size_window();
        SDL_ShowWindow(window);
        if (present::open(window)) {
            SDL_StartTextInput();
            drain(true);
            present::repaint_all();
            return true;
        }
        SDL_DestroyWindow(window);
        window = nullptr;
        x11::detach();
    }
    SDL_Quit();
    return false;
}

bool open(const char *driver, const char *title, const char *app_id, char *why, size_t why_size)
{
    // The program's own handlers end the run on signals (host/).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window surface, where SDL's is used, is the server's own
    // framebuffer, not a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL 2 reads the X class from the environment; one the user set wins.
    setenv("SDL_VIDEO_X11_WMCLASS", app_id, 0);
    if (!std::strcmp(driver, "x11") && first_window::open(title, std::getenv("SDL_VIDEO_X11_WMCLASS"))) {
        sdl_due = true;
        presented = false;
        return true;
    }
    std::string reason;
    if (open_on(driver, title, &reason))
        return true;
    std::snprintf(why, why_size, "%s", reason.c_str());
    return false;
}

void close()
{
    if (!window && !first_window::opened())
        return;
    if (window)
        SDL_StopTextInput();
    present::close();
    if (window)
        SDL_DestroyWindow(window);
    x11::detach();
    // SDL lets go of the first window before it goes.
    if (window)
        SDL_Quit();
    first_window::close();
    window = nullptr;
    sdl_due = false;
    own_fullscreen = false;
}

int wake_hz() { return present::uses_gpu() ? GPU_WAKE_HZ : SOFTWARE_WAKE_HZ; }

} // namespace

extern "C" const velk_window_backend velk_x11_backend = {
    open, close, wake_hz, present_frame, poll_events, wait_events, set_title,
};
