// SDL2 window display (placeholder until the window backend lands).
#include "display.h"

bool display_open() { return false; }
void display_close() {}
void display_pace() {}
void display_wait_key() {}
