// The layouts of the two images the program registers, written down once for
// their readers (the kernel, the font), their writers (dos/driver_image.cpp,
// tools/fontgen.cpp) and the tests' damaged copies. Little-endian throughout;
// each carries an FNV-1a hash (machine/fnv.h), so that registration can tell
// an image from a damaged one.
#pragma once
#include <cstddef>
#include <cstdint>

namespace le {

inline uint32_t get16(const uint8_t *p) { return p[0] | p[1] << 8; }
inline uint32_t get32(const uint8_t *p) { return get16(p) | get16(p + 2) << 16; }
inline void put16(uint8_t *p, uint32_t v)
{
    p[0] = v & 0xFF;
    p[1] = v >> 8 & 0xFF;
}
inline void put32(uint8_t *p, uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

} // namespace le

// The VGA driver image:
//    0  "VLKD"
//    4  u16 version, 1
//    6  u16 driver, 9 (VGA)
//    8  u16 mode, 2 (VGAHI)
//   10  u16 width, 640
//   12  u16 height, 480
//   14  u16 colours, 16
//   16  u16 0
//   18  colours x { u8 red, u8 green, u8 blue }
//  then u32 FNV-1a hash of every byte before it.
namespace driver_layout {

constexpr char MAGIC[4] = {'V', 'L', 'K', 'D'};
constexpr int VERSION = 1, COLOURS = 16;
constexpr size_t AT_VERSION = 4, AT_DRIVER = 6, AT_MODE = 8, AT_WIDTH = 10, AT_HEIGHT = 12, AT_COLOURS = 14,
                 AT_PALETTE = 18, AT_HASH = AT_PALETTE + 3 * COLOURS, SIZE = AT_HASH + 4;

} // namespace driver_layout

// The stroke font image:
//    0  "VLKF"
//    4  u16 version, 2
//    6  u16 glyph count, 256
//    8  u32 size of the whole image in bytes
//   12  u32 FNV-1a hash of bytes 16 .. size-1
//   16  count x { u32 offset of the glyph's strokes from the image start,
//                 u8 advance width in design units, u8 0, u16 0 }
//  then the strokes: triples (op, x, y) of signed bytes, op 1 move, 2 draw,
//  0 ends the glyph. x runs right from the glyph's origin; y runs down from
//  the top of the text, the baseline at 31.
namespace font_layout {

constexpr char MAGIC[4] = {'V', 'L', 'K', 'F'};
constexpr int VERSION = 2, GLYPHS = 256, BASELINE = 31;
constexpr size_t AT_VERSION = 4, AT_COUNT = 6, AT_SIZE = 8, AT_HASH = 12, HASHED_FROM = 16;
// The glyph table, and where in an entry its fields sit.
constexpr size_t TABLE = 16, ENTRY = 8, AT_STROKES = 0, AT_ADVANCE = 4, TABLE_END = TABLE + GLYPHS * ENTRY;
enum { OP_END = 0, OP_MOVE = 1, OP_DRAW = 2 };

} // namespace font_layout
