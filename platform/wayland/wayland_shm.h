// The picture in shared-memory buffers on a Wayland surface: a compositor
// takes shared memory from any client, and only the changed pixels are drawn
// and damaged.
#pragma once

struct wl_display;
struct wl_shm;
struct wl_surface;

namespace wayland_shm {

// Buffers from the compositor's shared memory for this surface.
void open(wl_display *display, wl_shm *shm, wl_surface *surface);
void close();
// Draws what changed since the last present into a buffer of w x h pixels
// (the surface's size in buffer pixels) and commits it with only those
// pixels damaged; all: everything, as after a resize. False once the
// connection has failed.
bool present(bool all, int w, int h);

} // namespace wayland_shm
