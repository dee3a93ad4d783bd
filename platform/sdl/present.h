// How the window's pixels reach the screen: through an accelerated renderer,
// or through the window's own surface with only the changed pixels sent.
#pragma once

struct SDL_Window;

namespace present {

// Chooses the path for this window, once it is sized.
void open(SDL_Window *window);
void close();
// Whether the renderer presents (a GPU, or asked for by SDL_RENDER_DRIVER).
bool uses_renderer();

// The next frame paints the whole window, not only what changed: after it was
// resized, exposed, restored or switched to or from full screen.
void repaint_all();
// Shows what changed since the last frame, if anything.
void frame();

} // namespace present
