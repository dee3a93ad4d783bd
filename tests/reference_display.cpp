// The display of the test process's own kernel, which only draws the pictures
// the replays are compared with: nothing to show and never a key to wait for.
#include "display/display.h"

#include <cstdlib>

bool display_open() { return true; }
void display_close() {}
void display_pace() { std::abort(); }
void display_wait_key() { std::abort(); }
