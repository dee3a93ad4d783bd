// What the window asks of the X server when X11 is SDL's video driver. On any
// other driver, or in a build without X11, each call answers "not X11".
#pragma once
#include <poll.h>

#include <cstdint>
#include <string>

struct SDL_Window;
struct SDL_SysWMmsg;
union SDL_Event;
struct _XDisplay;

namespace x11 {

// Notes the X connection and window behind the window; false, and nothing
// noted, when X11 is not SDL's driver.
bool attach(SDL_Window *window);
// Notes a connection of our own and the window it made, until SDL has it:
// the questions below are then asked there.
void attach(_XDisplay *display, unsigned long window);
// The connection noted.
_XDisplay *connection();
void detach();
bool attached();
// The server's name and the window's id, for a connection of one's own.
const char *server_name();
unsigned long window_id();

// Whether the server renders directly (DRI3 or DRI2): without it, as on Xvfb,
// Xvnc or Xephyr, any GL would be software. True when not X11: there the
// renderer's own report decides.
bool direct_rendering();

// True unless this is X11 and no running window manager says it does
// _NET_WM_STATE_FULLSCREEN.
bool wm_does_fullscreen();
// True unless this is X11 and no window manager runs.
bool wm_running();
// The screen's new size, when the event (one of SDL's window-system
// events) says the X screen changed its size (xrandr); false otherwise.
bool screen_resized(const SDL_Event &e, int *w, int *h);

// The frame a running window manager puts around the window, in pixels,
// asked before the window is mapped (_NET_REQUEST_FRAME_EXTENTS); false when
// not X11 or no manager answers.
bool frame_extents(int *left, int *right, int *top, int *bottom);

// The part of the screen the desktop leaves to windows (_NET_WORKAREA of its
// first desktop); false when not X11 or nobody says.
bool work_area(int *x, int *y, int *w, int *h);

// Sets the window's _NET_WM_ICON: n items, each icon its width, height and
// 0xAARRGGBB pixels.
void set_icons(const unsigned long *items, long n);

// Sleeps on the server connection, and on n further descriptors, until
// something arrives on one or timeout_ms pass (-1: no limit); true if
// something came or was queued on the server connection.
bool sleep(int timeout_ms, pollfd *more = nullptr, int n = 0);

// A key press or release as the server sent it (SDL's window-system event):
// its key code, keysym, modifier mask and time, and what it types (UTF-8)
// or else the keysym's name. False for any other event.
struct Key {
    bool pressed;
    uint32_t keycode, keysym, state, time;
    std::string text;
    bool is_text;
};
bool key_of(const SDL_SysWMmsg *msg, Key *key);

// The clipboard's text, read on a connection of its own far enough to hold
// its first line, however large it is; empty when the owner cannot deliver
// it within a moment. False when not X11 (SDL's clipboard then).
bool clipboard_text(std::string *text);

} // namespace x11
