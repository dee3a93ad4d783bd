// The stroke font image and its glyphs rasterised per size.
// The image is laid out as machine/images.h says.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace font {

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
