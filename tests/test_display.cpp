// A display that shows nothing: the kernel tests look at the framebuffer.
#include "display/display.h"
#include "machine/keyboard.h"

bool display_open() { return true; }
void display_close() {}
void display_pace() {}
void display_wait_key() { kbd::push(0x1C0D); }
