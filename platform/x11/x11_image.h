// The picture sent straight to the SDL window's X window as an image: in
// shared memory (MIT-SHM) where the server can attach it, a plain image
// otherwise. Any visual that can show the VGA colours will do: TrueColor at
// any depth (15, 16, 24, 30) by its masks, the others (PseudoColor at depth
// 8, DirectColor) through the 16 colours allocated in a colour map.
#pragma once

struct _XDisplay;

namespace x11_image {

// Opens a connection of our own to the named server, for the window with
// that id, and makes the image; false if the window's visual or pixel
// layout cannot show the picture.
bool open(const char *server, unsigned long window);
// The same on a connection the window lends, which stays the window's:
// only the image's completion events are taken from it.
bool open_lent(_XDisplay *display, unsigned long window);
// The type of those events, -1 when there are none.
int completion_event();
void close();
// Sends what changed since the last present; all: everything, with the
// window's size asked anew (after a resize or an exposure). False if the
// picture could not be shown.
bool present(bool all);

} // namespace x11_image
