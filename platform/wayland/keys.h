// Wayland's key numbers to the neutral keyboard layer (machine/keyboard.h).
// A compositor sends Linux input codes; what they type comes from the
// compositor's keymap through xkbcommon, in wayland/window.cpp.
#pragma once

// PC scan code (as kbd::key_down takes it) of a Linux input key code; 0 for
// a key the PC keyboard does not have.
unsigned wayland_keys_scan(unsigned code);
