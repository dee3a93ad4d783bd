// The Wayland window backend, a client of our own: the surface with
// libdecor's frame around it, the picture in shared memory with only the
// changed pixels damaged, keys through the compositor's keymap, the
// selection for a paste. SDL 2.26 on Wayland loads EGL and Mesa for any
// window, damages the whole surface on every frame callback, and crashes
// where the compositor offers no seat; none of that is needed to show our
// own pixels. One connection, one event queue, all of it dispatched in one
// place (connection.cpp): libdecor's frame runs its handlers from the same
// dispatch as ours. The state is one struct (client.h).
//
// What it does of a backend's job (platform/README.md, "Adding a backend"):
//   frame loop     30 wakes a second; the wait is one poll on the
//                  connection (dispatch), the held key's repeats due included
//   presenting     wayland_shm.cpp: two shared-memory buffers, each commit
//                  damaging only what changed since the last
//   keys           evdev/xkb_keys.cpp: the compositor's keymap, dead keys
//                  composed by the locale's table, repeats at the rate it
//                  asks; focus lost releases all (seat.cpp)
//   paste          the keys kbd::is_paste names, from the selection's text
//                  (selection.cpp)
//   full screen    Alt+Enter (display/alt_enter.h): libdecor's full screen,
//                  the pointer hidden over it (the cursor theme's arrow
//                  over the window, cursor.cpp)
//   opening size   picture::opening of the first output's mode less
//                  libdecor's title bar (frame.cpp)
//   HiDPI          buffers at the largest scale of the outputs shown on
//   no seat        a window that no key reaches
//   no display     open false: no compositor, or it cannot show the window
//   display lost   ending::end(Why::display_lost) when the connection fails
//   window closed  ending::window_closed
#include "wayland/client.h"

#include "atspi/atspi.h"

#include "machine/vga.h"
#include "wayland/wayland_shm.h"
#include "window/backend.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>

namespace wayland {

Client client;

namespace {

void drop_all()
{
    wayland_shm::close();
    selection_drop();
    undecorate();
    seat_drop();
    disconnect();
    client = Client();
}

// Connects to the compositor that the environment names, opens the window
// at the largest integer scale of the picture that fits the first output
// and waits for its first configuration.
bool open(const char *title, const char *app_id)
{
    Client &c = client;
    c.keys.open({toggle_fullscreen, paste});
    if (!connect()) {
        drop_all();
        return false;
    }
    selection_open();
    rescale();
    if (!decorate(title, app_id)) {
        drop_all();
        return false;
    }
    wayland_shm::open(c.display, c.shm, c.surface);
    // The first configuration says the size; a compositor that never sends
    // one cannot show the window.
    int64_t deadline = now_ms() + 5000;
    while (!c.configured && !c.decor_failed && wl_display_get_error(c.display) == 0) {
        int left = (int)(deadline - now_ms());
        if (left <= 0)
            break;
        dispatch(left);
    }
    if (!c.configured || c.decor_failed) {
        drop_all();
        return false;
    }
    c.repaint = true;
    return true;
}

bool open_row(const char *, const char *title, const char *app_id, char *why, size_t why_size)
{
    // A screen reader hears of the keyboard's focus once the compositor
    // gives it (seat.cpp), not before.
    atspi::focus(false);
    if (open(title, app_id))
        return true;
    const char *name = std::getenv("WAYLAND_DISPLAY");
    std::snprintf(why, why_size, "the Wayland compositor %s could not be reached or refused the window",
                  name && *name ? name : "wayland-0");
    return false;
}

void close()
{
    if (client.display)
        drop_all();
}

// Each wake is a round trip to the compositor.
int wake_hz() { return 30; }

// Shows what changed since the last frame, if anything (everything after
// the window was resized or its scale changed); false once the compositor
// is gone.
bool present()
{
    Client &c = client;
    if (!c.display || wl_display_get_error(c.display) != 0)
        return false;
    if (!vga::any_dirty && !c.repaint)
        return true;
    if (c.repaint)
        wl_surface_set_buffer_scale(c.surface, c.scale);
    bool ok = wayland_shm::present(c.repaint, c.width * c.scale, c.height * c.scale);
    c.repaint = false;
    return ok;
}

// Sleeps until an event arrives or timeout_ms pass and handles what came:
// keys into the BIOS queue, a paste, the window's new size. The window
// closed ends the run (ending::window_closed); the compositor gone is the
// display lost (ending::end, Why::display_lost).
void wait_events(int timeout_ms)
{
    int due = client.keys.repeats(now_ms());
    if (due >= 0 && (timeout_ms < 0 || due < timeout_ms))
        timeout_ms = due;
    dispatch(timeout_ms);
    client.keys.repeats(now_ms());
}

void poll_events() { wait_events(0); }

} // namespace

} // namespace wayland

extern "C" const velk_window_backend velk_wayland_backend = {
    wayland::open_row,
    wayland::close,
    wayland::wake_hz,
    wayland::present,
    wayland::poll_events,
    wayland::wait_events,
    wayland::set_title,
};
