// What changed on the screen since a display last presented it. The kernel
// marks every tile it writes, and the title alone rewrites dozens of them with
// the same pixels every pass; a display sends only tiles that really differ.
#pragma once
#include "video.h"

namespace damage {

// Copies the tile into what was shown; false if it showed these pixels already.
bool take_tile(int tx, int ty);

// Calls f(x0, y0, x1, y1) (pixels, the ends exclusive) for each run of
// neighbouring changed tiles in a row, takes them as shown and clears the
// kernel's marks. all: every tile counts as changed, as after a resize.
template <typename F>
void changed_runs(bool all, F f)
{
    for (int ty = 0; ty < vga::TILES_Y; ty++) {
        int run = -1;
        for (int tx = 0; tx <= vga::TILES_X; tx++) {
            bool changed = false;
            if (tx < vga::TILES_X && (vga::dirty[ty][tx] || all)) {
                vga::dirty[ty][tx] = false;
                changed = take_tile(tx, ty) || all;
            }
            if (changed && run < 0)
                run = tx;
            if (!changed && run >= 0) {
                f(run * vga::TILE, ty * vga::TILE, tx * vga::TILE, (ty + 1) * vga::TILE);
                run = -1;
            }
        }
    }
    vga::any_dirty = false;
}

} // namespace damage
