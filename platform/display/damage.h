// What changed on the screen since a display last presented it. The kernel
// marks every row of a tile it writes, often with the pixels it already had;
// a display compares only those and sends only the pixels that really
// differ, in few rectangles.
#pragma once
#include "machine/vga.h"

#include <cstdint>
#include <cstring>

namespace damage {

// Pixels a rectangle's own cost is worth (a request, a call into the page):
// two changed boxes are sent as one when that wastes at most this many.
constexpr int RECT_COST = 256;

// A rectangle of pixels, the ends exclusive.
struct Box {
    int x0, y0, x1, y1;
    int area() const { return (x1 - x0) * (y1 - y0); }
};

// Copies the given rows (bit r: row r) of the tile into what was shown; false
// if it showed these pixels already, else *changed is the box of the pixels
// that differed.
bool take_tile(int tx, int ty, uint16_t rows, Box *changed);

// Takes the whole screen as shown and clears the kernel's marks, for a
// display about to send all of it its own way.
void take_all();

// The marks of four neighbouring tiles in one load. Most tiles have none on
// most frames, and testing each on its own was the better part of an
// animating frame's work.
inline uint64_t marks4(const uint16_t *tiles)
{
    uint64_t word;
    std::memcpy(&word, tiles, sizeof word);
    return word;
}
static_assert(vga::TILES_X % 4 == 0, "whole groups of four tiles to a row");

inline bool row_unmarked(const uint16_t (&row)[vga::TILES_X])
{
    uint64_t marks = 0;
    for (int tx = 0; tx < vga::TILES_X; tx += 4)
        marks |= marks4(row + tx);
    return marks == 0;
}

// Calls f(x0, y0, x1, y1) (pixels, the ends exclusive) for rectangles that
// together cover every pixel changed since the last call, takes them as shown
// and clears the kernel's marks. A rectangle never spans more than one row of
// tiles (it is at most TILE pixels high) and may include unchanged pixels.
// all: every pixel counts as changed, as after a resize. rect_cost is what a
// rectangle costs in VGA pixels, RECT_COST where a VGA pixel is one pixel
// sent, less where each is sent scaled (it is then the cost of more pixels).
template <typename F>
void changed_runs(bool all, F f, int rect_cost = RECT_COST)
{
    for (int ty = 0; ty < vga::TILES_Y; ty++) {
        if (all) {
            for (int tx = 0; tx < vga::TILES_X; tx++) {
                Box b;
                vga::dirty[ty][tx] = 0;
                take_tile(tx, ty, 0xFFFF, &b);
            }
            f(0, ty * vga::TILE, vga::W, (ty + 1) * vga::TILE);
            continue;
        }
        if (row_unmarked(vga::dirty[ty]))
            continue;
        // Neighbouring boxes of a row go out together while that wastes
        // fewer pixels than a rectangle costs.
        Box run{0, 0, 0, 0};
        bool open = false;
        for (int tx = 0; tx < vga::TILES_X; tx++) {
            if (tx % 4 == 0 && !marks4(vga::dirty[ty] + tx)) {
                tx += 3;
                continue;
            }
            Box b;
            uint16_t rows = vga::dirty[ty][tx];
            if (!rows)
                continue;
            vga::dirty[ty][tx] = 0;
            if (!take_tile(tx, ty, rows, &b))
                continue;
            if (open) {
                Box u{run.x0, run.y0 < b.y0 ? run.y0 : b.y0, b.x1, run.y1 > b.y1 ? run.y1 : b.y1};
                if (u.area() <= run.area() + b.area() + rect_cost) {
                    run = u;
                    continue;
                }
                f(run.x0, run.y0, run.x1, run.y1);
            }
            run = b;
            open = true;
        }
        if (open)
            f(run.x0, run.y0, run.x1, run.y1);
    }
    vga::any_dirty = false;
}

} // namespace damage
