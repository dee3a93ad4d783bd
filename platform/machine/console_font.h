// The console font: the 8 x 16 character cells the BIOS draws text with on
// the graphics screen, in code page 437 order. Converted at build time from
// the Terminus Font that Debian's console-setup-linux ships (tools/psfgen).
#pragma once
#include <cstdint>

namespace console_font {

constexpr int W = 8, H = 16;
// Row by row from the top; bit 7 is the leftmost pixel.
extern const uint8_t glyphs[256][H];

} // namespace console_font
