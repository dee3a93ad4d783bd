// The window on a Wayland compositor, a client of our own: the surface with
// libdecor's frame around it, the picture in shared memory with only the
// changed pixels damaged (wayland/wayland_shm.h), keys through the
// compositor's keymap, the clipboard for a paste. SDL 2.26 on Wayland loads
// EGL and Mesa for any window, damages the whole surface on every frame
// callback, and crashes where the compositor offers no seat; none of that
// is needed to show our own pixels. In a build without libwayland-client,
// libdecor or xkbcommon, open() answers "no Wayland".
#pragma once
#include <cstdint>

namespace wayland_window {

// Connects to the compositor that the environment names, opens the window
// at the largest integer scale of the picture that fits the first output
// and waits for its first configuration; false if there is no compositor
// or it cannot show the window.
bool open(const char *title, const char *app_id);
void close();

// Shows what changed since the last frame, if anything (everything after
// the window was resized or its scale changed); false once the compositor
// is gone.
bool frame();
// The next frame paints the whole window.
void repaint_all();

// Sleeps until an event arrives or timeout_ms pass (-1: no limit; 0: only
// looks) and handles what came: keys into the BIOS queue, a paste, the
// window's new size. The window closed ends the run (system_window_closed);
// the compositor gone is the display lost (rescue_display_lost).
void wait(int timeout_ms);

// The title in the window's frame.
void set_title(const char *title);

// Full screen on the window's output, or back.
void toggle_fullscreen();

} // namespace wayland_window
