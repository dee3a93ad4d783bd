// The VGA screen the kernel draws into and the display backends show.
#pragma once
#include <cstdint>

namespace vga {

constexpr int W = 640, H = 480;
constexpr int TILE = 16, TILES_X = W / TILE, TILES_Y = H / TILE;

// One colour index per pixel, row-major.
extern uint8_t fb[W * H];
// Tiles written since the display last took them (not necessarily changed).
extern bool dirty[TILES_Y][TILES_X];
extern bool any_dirty;
// RGB of the 16 colour indices, from the registered driver image.
extern uint8_t palette[16][3];

// Whether a repeated text call may repair what was written over it instead
// of stroking it again (on from the start). The screen is the same either way;
// off is for the tests that show it.
void remember_text(bool on);

// Marks the tiles under an inclusive, on-screen rectangle.
inline void mark(int x0, int y0, int x1, int y1)
{
    for (int ty = y0 / TILE; ty <= y1 / TILE; ty++)
        for (int tx = x0 / TILE; tx <= x1 / TILE; tx++)
            dirty[ty][tx] = true;
    any_dirty = true;
}

} // namespace vga
