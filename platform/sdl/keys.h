// SDL keyboard events to the neutral keyboard layer (keyboard.h).
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>

// Feeds one SDL event to the key queue; true if it was a keyboard event
// (key down or up, text, text editing). Needs no window, so tests can feed
// events they build themselves. Alt+Enter belongs to the window. The keys
// kbd::is_paste() names paste SDL's clipboard.
bool sdl_keys_event(const SDL_Event &e);

// PC scan code (as kbd::key_down takes it) of an SDL scancode; 0 for none.
unsigned sdl_keys_scan(int sc);
// kbd::MOD_ bits of an SDL modifier state.
unsigned sdl_keys_mods(uint16_t mod);

// Decodes arbitrary bytes into SDL keyboard events and feeds each one to
// sdl_keys_event, for fuzzing. Records, each starting with a type byte:
//   0 key down, 1 key up: scancode (2 bytes, little-endian), mod (2), sym (4), repeat (1)
//   2 text: length (1) then that many bytes, at most 31 taken
//   3 focus lost
// A short last record is dropped. Returns the number of events fed.
size_t sdl_keys_feed(const uint8_t *data, size_t size);
