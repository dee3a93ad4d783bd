// The window as an AT-SPI2 application on Linux (X11 and Wayland alike), so
// that a screen reader such as Orca follows the form: what reader/reader.h
// hears the program draw, published over D-Bus with sd-bus. No thread: the
// backend waits on fds() beside its own connection and calls dispatch().
//
// Nothing is connected but a watch on the session bus until the session
// says a screen reader wants applications (org.a11y.Status IsEnabled or
// ScreenReaderEnabled); then the accessibility bus, and it goes again when
// that turns off. Without a session bus, or with a bus or registry that
// never answers, every call here returns at once or within a short bound.
#pragma once
#include <poll.h>

#include <cstdint>

namespace atspi {

// At the window's opening and closing.
void open(const char *title);
void close();

// The descriptors to wait on beside the window's own (at most MAX_FDS), and
// timeout_ms cut to what the buses need (-1: no limit).
constexpr int MAX_FDS = 2;
int fds(pollfd *out, int *timeout_ms);
// After the wait, or instead of it: handles what came on the buses.
void dispatch();

// The window's title, and whether it has the keyboard's focus.
void title(const char *title);
void focus(bool in);

// Whether a screen reader's registry takes the keys now, so that a backend
// gathers the details below only then.
bool wants_keys();
// A key as the window got it, before the program sees it: the registry
// hands it to the reader, which may keep it for a command of its own (true:
// the program must not see it). Held at most a short bound.
struct Key {
    bool pressed;
    uint32_t keycode;   // the X key code (on Wayland the evdev code + 8)
    uint32_t keysym;    // the X keysym (xkbcommon's on Wayland)
    uint32_t modifiers; // the X modifier mask
    uint32_t time_ms;
    const char *text;   // what it types (UTF-8), or the keysym's name
    bool is_text;
};
bool key(const Key &k);

} // namespace atspi
