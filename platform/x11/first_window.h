// The window made before SDL is up, so that the first picture is on screen
// while SDL still starts: made on a connection of our own the way SDL makes
// its windows (visual, colour map, properties, hints), sized and placed as
// the backend opens, mapped, shown through the X image, and then handed to
// SDL (SDL_CreateWindowFrom). It stays this connection's window, so the
// window manager's messages to it come here; so do the keys, which only this
// connection selects, so that none typed before SDL was up is lost or comes
// out of order. Both go on to SDL's queue as if the server had sent them
// there, and SDL handles them as on a window of its own. Once SDL has it the
// picture goes on a connection of its own, so that this one only takes
// events: one that also sends has them read into Xlib's buffer unseen.
#pragma once

struct SDL_Window;

namespace first_window {

// Opens and maps it where the X image would present anyway (no GPU, no
// renderer asked for) and can show the picture; false, with nothing left
// open, otherwise: SDL then makes the window as before.
bool open(const char *title, const char *wm_class);
bool opened();
void set_title(const char *title);

// Brings SDL up and gives it the window, keys and messages from then on;
// null if SDL cannot take it.
SDL_Window *hand_over();
// SDL keeps a window it did not make from being resized by hand once it
// has sized it or switched its full screen: the size hints made with the
// window are put back.
void keep_hints();

// The connection's descriptor (-1 when closed), and what came on it moved
// to SDL's queue, in order and ahead of what SDL has not handled yet; true
// if anything was. readable: the descriptor has something to read; else
// only what Xlib has queued is looked at.
int fd();
bool forward(bool readable);

void close();

} // namespace first_window
