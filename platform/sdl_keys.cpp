// SDL keyboard events to BIOS key codes (placeholder until the mapping lands).
#include "sdl_keys.h"

bool sdl_keys_event(const SDL_Event &) { return false; }
