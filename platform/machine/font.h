// The stroke font image and its glyphs rasterised per size.
//
// Image layout, little-endian:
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
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace font {

constexpr int BASELINE = 31;
constexpr int VERSION = 2, TABLE = 16, ENTRY = 8;
enum { OP_END = 0, OP_MOVE = 1, OP_DRAW = 2 };

// Checks an image; on success it becomes the font that text is drawn with.
bool load(const uint8_t *image);
bool loaded();

// Scale of a text size (1..10): design units times num / den.
void scale(int size, int *num, int *den);

struct Raster {
    int advance;                  // pixels the position moves on
    int x0, y0, x1, y1;           // inclusive bounds of the pixels, if any
    std::vector<int16_t> dx, dy;  // pixels relative to the text's top-left
    // The same pixels as runs along rows, cut into stores of 8, 4, 2 and 1
    // bytes at offsets dy * 640 + dx, for the unclipped path. Pieces of one run may overlap: every pixel
    // gets the same colour, so the result is that of plotting each pixel.
    std::vector<int32_t> store8, store4, store2, store1;
};

// The pixels of a glyph at a size; built once and kept.
const Raster &raster(uint8_t ch, int size);

} // namespace font
