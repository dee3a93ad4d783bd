// The VGA screen the kernel draws into and the display backends show.
#pragma once
#include <cstdint>

namespace vga {

constexpr int W = 640, H = 480;
constexpr int TILE = 16, TILES_X = W / TILE, TILES_Y = H / TILE;

// One colour index per pixel, row-major.
extern uint8_t fb[W * H];
// Rows of each tile written since the display last took it, bit r for row r
// (not necessarily changed): a display compares only those.
extern uint16_t dirty[TILES_Y][TILES_X];
extern bool any_dirty;
// RGB of the 16 colour indices, from the registered driver image.
extern uint8_t palette[16][3];

// Marks one on-screen pixel's row of its tile.
inline void mark(int x, int y)
{
    dirty[y / TILE][x / TILE] |= (uint16_t)(1u << (y % TILE));
}

// Marks the rows of the tiles under an inclusive, on-screen rectangle.
inline void mark(int x0, int y0, int x1, int y1)
{
    for (int ty = y0 / TILE; ty <= y1 / TILE; ty++) {
        int r0 = ty == y0 / TILE ? y0 % TILE : 0, r1 = ty == y1 / TILE ? y1 % TILE : TILE - 1;
        uint16_t rows = (uint16_t)((2u << r1) - (1u << r0));
        for (int tx = x0 / TILE; tx <= x1 / TILE; tx++)
            dirty[ty][tx] |= rows;
    }
    any_dirty = true;
}

} // namespace vga
