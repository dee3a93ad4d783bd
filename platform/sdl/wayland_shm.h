// The picture in shared-memory buffers attached to the SDL window's Wayland
// surface. SDL 2.26 has no window framebuffer of its own on Wayland but
// through a GL texture, which on a software GL keeps a dozen threads busy;
// a compositor takes shared memory from any client, and only the changed
// pixels are drawn and damaged.
#pragma once

struct SDL_Window;

namespace wayland_shm {

// Finds the compositor's shared memory for the window's surface, on an event
// queue of our own so that SDL's dispatching never runs our handlers; false
// if Wayland is not SDL's driver or the compositor has none.
bool open(SDL_Window *window);
void close();
// Draws and commits what changed since the last present into a buffer of
// w x h pixels (the window's size in buffer pixels); all: everything, as
// after a resize. False once the connection has failed.
bool present(bool all, int w, int h);

// Whether the window's connection to its compositor has failed (the
// compositor gone, or a protocol error), whatever shows the picture; SDL
// reports that only as a quit, like a window closed.
bool connection_lost(SDL_Window *window);

} // namespace wayland_shm
