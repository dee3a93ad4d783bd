// The picture sent straight to the SDL window's X window as an image: in
// shared memory (MIT-SHM) where the server can attach it, a plain image
// otherwise. Any visual that can show the VGA colours will do: TrueColor and
// DirectColor at any depth by their masks, colour maps (PseudoColor at depth
// 8) by allocating the 16 colours.
#pragma once
#include <X11/Xlib.h>

namespace x11_image {

// Opens a connection of our own to the server of sdl_display, for window,
// and makes the image; false if the window's visual or pixel layout cannot
// show the picture.
bool open(Display *sdl_display, Window window);
void close();
bool is_open();
// Sends what changed since the last present; all: everything, with the
// window's size asked anew (after a resize or an exposure). False if the
// picture could not be shown.
bool present(bool all);

} // namespace x11_image
