// How the window's pixels reach the screen: through an accelerated renderer,
// or as pixels of our own drawing with only the changed ones sent.
#pragma once

struct SDL_Window;

namespace present {

// Chooses the path for this window, once it is sized; false if none can
// show the picture here.
bool open(SDL_Window *window);
// Whether the path open would choose is the X image, as far as can be told
// before SDL is up; and that path taken, on an image already open.
bool image_first();
void own_image();
void close();
// Whether a GPU presents: the renderer on a GPU, or asked for by
// SDL_RENDER_DRIVER; not the renderer taken as a last resort.
bool uses_gpu();

// The next frame paints the whole window, not only what changed: after it was
// resized, exposed, restored or switched to or from full screen.
void repaint_all();
// Shows what changed since the last frame, if anything; false if the
// picture could not be shown.
bool frame();

} // namespace present
