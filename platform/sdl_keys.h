// SDL keyboard events to BIOS key codes.
#pragma once
#include <SDL.h>

// Feeds one SDL event to the key queue; true if it was a keyboard event.
bool sdl_keys_event(const SDL_Event &e);
