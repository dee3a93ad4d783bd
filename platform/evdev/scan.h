// Linux input key codes (evdev, as a Wayland compositor or /dev/input sends
// them) to the neutral keyboard layer's scan codes (machine/keyboard.h).
#pragma once

// PC scan code (as kbd::key_down takes it) of a Linux input key code; 0 for
// a key the PC keyboard does not have.
unsigned evdev_keys_scan(unsigned code);
