// The VGA screen's storage: written by the kernel, read by the displays.
#include "machine/vga.h"

namespace vga {
uint8_t fb[W * H];
uint16_t dirty[TILES_Y][TILES_X];
bool any_dirty;
uint8_t palette[16][3];
} // namespace vga
