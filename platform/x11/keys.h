// SDL keyboard events to the neutral keyboard layer (keyboard.h).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

// Feeds one SDL event to the key queue; true if it was a keyboard event
// (key down or up, text, text editing). Needs no window, so tests can feed
// events they build themselves. Alt+Enter belongs to the window. The keys
// kbd::is_paste() names paste SDL's clipboard.
bool sdl_keys_event(const SDL_Event &e);

// Where a paste's text comes from instead of SDL's clipboard: the window
// sets it while it is open; false from it means "SDL's after all".
void sdl_keys_clipboard(bool (*read)(std::string *text));

// PC scan code (as kbd::key_down takes it) of an SDL scancode; 0 for none.
unsigned sdl_keys_scan(int sc);
// kbd::MOD_ bits of an SDL modifier state.
unsigned sdl_keys_mods(uint16_t mod);
