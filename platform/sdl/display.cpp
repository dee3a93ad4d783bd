// SDL2 window display: the VGA framebuffer in a window, letterboxed at 4:3,
// integer-scaled while that fills the window well and fitted to it
// otherwise; keys fed to the BIOS queue.
//
// What it does of a backend's job (platform/README.md, "Adding a backend"):
//   frame loop     display/frame_loop.cpp, 60 wakes a second where a GPU
//                  presents, 30 without; the clock is SDL's performance counter
//   presenting     present.cpp: a GPU texture, or the changed pixels as an X
//                  image (x11_image.cpp) or SDL's window surface
//   Wayland        not through SDL: the window is wayland/window.cpp's, which
//                  brings its own keys, paste, full screen, HiDPI and lost
//                  display; here it is opened, presented and waited on
//   keys           sdl/keys.cpp, input-method text too; focus lost releases all
//   paste          the keys kbd::is_paste names, from SDL's clipboard
//   full screen    Alt+Enter: the desktop's, or the window covering its display
//                  where no window manager grants it
//   opening size   picture::opening of the display's usable area less the
//                  window manager's frame (x11::frame_extents)
//   class, icons   the app id as X class; 16, 32 and 64 pixel icons
//                  (window_icon.cpp); no pointer in full screen
//   HiDPI          every size in output pixels (SDL_WINDOW_ALLOW_HIGHDPI)
//   no display     display_open false: no X server or compositor to try, or
//                  only SDL's invisible drivers; what a tried driver says on
//                  stderr is shown only where the window then opens
//   display lost   rescue_display_lost: Xlib's IO error (x11.cpp), or the
//                  picture no longer shown
//   failure text   over the picture in the console font, as is the saved
//                  file's line (display/console_notice.h, host/ending.h)
//   closing screen the title asks for the key that saves (host/ending.h)
//   window closed  system_window_closed
// Here are opening, events, full screen and what the frame loop asks of the
// host.
#include "display/alt_enter.h"
#include "display/console_notice.h"
#include "display/display.h"
#include "display/frame_loop.h"
#include "display/pacer.h"
#include "host/rescue.h"
#include "host/system.h"
#include "host/console.h"
#include "host/ending.h"
#include "machine/keyboard.h"
#include "machine/vga.h"
#include "sdl/keys.h"
#include "display/picture.h"
#include "sdl/present.h"
#include "program/program.h"
#include "sdl/window_icon.h"
#include "sdl/x11.h"
#include "wayland/window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

SDL_Window *window = nullptr;
bool on_wayland = false; // the window is our own Wayland client's, not SDL's

// Where the GPU presents, the banner wakes with every 60 Hz display frame.
// Without one, each wake and present is a round trip to the X server and a
// dozen system calls; at 60 a second that alone took the program past 1% of
// a core (1.0-1.2% measured under Xvfb, against 0.6% at 30), so there it
// wakes with every second frame, running twice the passes each time. Keys
// still wake it at once and their echo is presented at once.
constexpr int GPU_WAKE_HZ = 60, SOFTWARE_WAKE_HZ = 30;
AltEnter alt_enter; // by SDL scancode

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
    bool full = own_fullscreen || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    SDL_ShowCursor(full ? SDL_DISABLE : SDL_ENABLE);
}

// --- events --------------------------------------------------------------------

void handle(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_QUIT:
        system_window_closed();
        return;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            system_window_closed();
            return;
        }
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

} // namespace

// --- the frame loop's host -------------------------------------------------------

int64_t frame_loop::now_us()
{
    static const uint64_t freq = SDL_GetPerformanceFrequency();
    uint64_t c = SDL_GetPerformanceCounter();
    return (int64_t)(c / freq * 1000000 + c % freq * 1000000 / freq);
}

// The picture no longer reaches the screen (the window or the connection to
// the display is gone): the run ends as when the display is lost, rather
// than take keys for a screen nobody sees.
void frame_loop::present()
{
    if (!(on_wayland ? wayland_window::frame() : present::frame()))
        rescue_display_lost();
}

void frame_loop::poll_events()
{
    if (on_wayland)
        wayland_window::wait(0);
    else
        drain(true);
}

// On X11 we sleep on the server connection ourselves and let SDL pump only
// when something arrived: SDL's pump reads the socket a dozen times on every
// wake-up, which at 60 frames a second was half the program's CPU. For a
// moment after each key SDL pumps on every wake-up anyway, so text that an
// input method sends later (over D-Bus, not X) is picked up within a frame.
void frame_loop::wait_events(int timeout)
{
    if (on_wayland) {
        wayland_window::wait(timeout);
        return;
    }
    if (x11::attached()) {
        bool keys_lately = now_us() - last_key_us < KEY_AFTERGLOW_US;
        if (keys_lately && (timeout < 0 || timeout > FRAME_MS))
            timeout = FRAME_MS;
        if (!x11::sleep(timeout) && !keys_lately)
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

namespace {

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
    int room_w = std::max(1, usable.w - left - right), room_h = std::max(1, usable.h - top - bottom);
    picture::Size open = picture::opening((int)((int64_t)room_w * pw / ww), (int)((int64_t)room_h * ph / wh));
    int w = (open.w * ww + pw - 1) / pw, h = (open.h * wh + ph - 1) / ph;
    SDL_SetWindowMinimumSize(window, std::min(w, vga::W / 4), std::min(h, vga::H / 4));
    SDL_SetWindowSize(window, w, h);
    // At the usual north-west gravity the manager puts the frame's corner
    // where the window is moved to.
    SDL_SetWindowPosition(window, usable.x + (room_w - w) / 2, usable.y + (room_h - h) / 2);
}

// The window's title and text over its picture (host/ending.h).
void show_title(const char *title)
{
    if (on_wayland)
        wayland_window::set_title(title);
    else
        SDL_SetWindowTitle(window, title);
}

void show_notice(const std::string &text, int ms) { console_notice::show(text, ms, ending::notice_closed); }

const ending::Shows shows = {show_title, show_notice};

// --- opening ---------------------------------------------------------------------

// The video drivers worth trying, from the environment alone: X11 where
// DISPLAY names a server, Wayland where a compositor's socket can be found
// (libwayland complains on the terminal when it cannot even look), or the
// one the user asks for. None: no display, and nothing to try.
std::vector<std::string> video_drivers()
{
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked)
        return {asked};
    auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v && *v ? v : nullptr;
    };
    std::vector<std::string> drivers;
    if (set("DISPLAY"))
        drivers.push_back("x11");
    const char *wayland = set("WAYLAND_DISPLAY"), *runtime = set("XDG_RUNTIME_DIR");
    if (set("WAYLAND_SOCKET") || (wayland && (wayland[0] == '/' || runtime)) ||
        (!wayland && runtime && access((std::string(runtime) + "/wayland-0").c_str(), F_OK) == 0))
        drivers.push_back("wayland");
    return drivers;
}

// What SDL and the libraries it loads write on the terminal while a driver
// is tried is held back: shown where the window then opens (it may say what
// is missing there), dropped where it does not, since failure 3's message is
// all the user needs then.
class HeldStderr {
public:
    HeldStderr()
    {
        std::fflush(stderr);
        held_ = memfd_create("velk-stderr", MFD_CLOEXEC);
        saved_ = held_ >= 0 ? dup(2) : -1;
        if (saved_ < 0 || dup2(held_, 2) < 0)
            end(false);
    }
    ~HeldStderr() { end(false); }
    void end(bool show)
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
            char buf[4096];
            ssize_t n;
            if (show && lseek(held_, 0, SEEK_SET) == 0)
                while ((n = read(held_, buf, sizeof buf)) > 0 && write(2, buf, (size_t)n) == n) {
                }
        }
        if (held_ >= 0)
            ::close(held_);
        held_ = -1;
    }

private:
    int held_ = -1, saved_ = -1;
};

// The display a driver would show the window on, by the environment.
std::string display_of(const std::string &driver)
{
    const char *name = std::getenv(driver == "wayland" ? "WAYLAND_DISPLAY" : "DISPLAY");
    return name && *name ? name : driver == "wayland" ? "wayland-0" : "";
}

// Opens the window on one video driver with a way to show the picture on
// it; why not, in *why, if not.
bool open_on(const std::string &driver, std::string *why)
{
    if (driver == "wayland") {
        *why = "the Wayland compositor " + display_of(driver) + " could not be reached or refused the window";
        return on_wayland = wayland_window::open(program::TITLE, program::APP_ID);
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *why = driver == "x11" ? "the X server " + display_of(driver) + " refused (" + SDL_GetError() + ")"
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
    *why = "the window on " + display_of(driver) + " could not show the picture";
    window = SDL_CreateWindow(program::TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, vga::W, vga::H,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window) {
        x11::attach(window);
        sdl_keys_clipboard(x11::clipboard_text);
        window_icon::show(window);
        size_window();
        SDL_ShowWindow(window);
        if (present::open(window))
            return true;
        SDL_DestroyWindow(window);
        window = nullptr;
        x11::detach();
    }
    SDL_Quit();
    return false;
}

} // namespace

bool display_open()
{
    // The kernel's own handlers end the run on SIGINT, SIGTERM and SIGHUP.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window surface, where SDL's is used, is the server's own
    // framebuffer, not a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL 2 reads the X class from the environment; one the user set wins.
    setenv("SDL_VIDEO_X11_WMCLASS", program::APP_ID, 0);
    bool opened = false;
    std::string why;
    for (const std::string &driver : video_drivers()) {
        HeldStderr held;
        std::string reason;
        opened = open_on(driver, &reason);
        held.end(opened);
        if (opened)
            break;
        why += (why.empty() ? "" : "; ") + reason;
    }
    if (!opened) {
        // Failure 3's message says only that; the reason is a line of its own.
        if (why.empty())
            why = "no display: DISPLAY is not set and no Wayland compositor's socket was found";
        why[0] = (char)std::toupper((unsigned char)why[0]);
        console::to_stderr(why + "\n");
        return false;
    }
    if (on_wayland) {
        if (!wayland_window::frame()) {
            display_close();
            return false;
        }
        frame_loop::start(SOFTWARE_WAKE_HZ);
        ending::shown_by(&shows);
        return true;
    }
    SDL_StartTextInput();
    drain(true);
    present::repaint_all();
    if (!present::frame()) {
        display_close();
        return false;
    }
    frame_loop::start(present::uses_gpu() ? GPU_WAKE_HZ : SOFTWARE_WAKE_HZ);
    ending::shown_by(&shows);
    return true;
}

void display_close()
{
    ending::shown_by(nullptr);
    if (on_wayland) {
        wayland_window::close();
        on_wayland = false;
        return;
    }
    if (!window)
        return;
    SDL_StopTextInput();
    present::close();
    SDL_DestroyWindow(window);
    window = nullptr;
    x11::detach();
    own_fullscreen = false;
    SDL_Quit();
}
