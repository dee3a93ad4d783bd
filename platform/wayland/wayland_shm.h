// The picture in shared-memory buffers on a Wayland surface: a compositor
// takes shared memory from any client, and only the changed pixels are drawn
// and damaged.
#pragma once

#include <cstddef>
#include <cstdint>

struct wl_buffer;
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

// A buffer of w x h pixels of the given wl_shm format in shared memory of its
// own, mapped at *pixels (*size bytes, for munmap); null, nothing kept, if
// the memory or the mapping cannot be had.
wl_buffer *new_buffer(wl_shm *shm, int w, int h, uint32_t format, uint8_t **pixels, size_t *size);

} // namespace wayland_shm
