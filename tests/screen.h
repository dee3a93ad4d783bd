// Kernel tests' view of the screen: graphics brought up on a display that
// shows nothing, and the framebuffer measured directly.
#pragma once
#include <graphics.h>

#include "machine/vga.h"

#include <cstring>

namespace screen {

// Registers the images and enters graphics once; every call clears the
// screen and restores the field style.
inline void up()
{
    static bool on = false;
    if (!on) {
        short driver = VGA, mode = VGAHI;
        registerbgidriver(EGAVGA_driver);
        registerbgifont(triplex_font);
        initgraph(&driver, &mode, "");
        on = graphresult() == grOk;
    }
    clearviewport();
    setcolor(WHITE);
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 1);
}

inline int at(int x, int y) { return vga::fb[y * vga::W + x]; }

// Bounds and count of the pixels that are not colour 0.
struct Extent {
    int x0 = vga::W, y0 = vga::H, x1 = -1, y1 = -1;
    long count = 0;
    bool empty() const { return count == 0; }
};

inline Extent lit()
{
    Extent e;
    for (int y = 0; y < vga::H; y++)
        for (int x = 0; x < vga::W; x++)
            if (at(x, y)) {
                e.count++;
                if (x < e.x0) e.x0 = x;
                if (x > e.x1) e.x1 = x;
                if (y < e.y0) e.y0 = y;
                if (y > e.y1) e.y1 = y;
            }
    return e;
}

// Nearest pixel to units at a size, halves up: 3/5, 3/4 and 1/1 for 1, 3, 4.
inline int px(int units, int size)
{
    int num = size == 1 ? 3 : size == 3 ? 3 : 1, den = size == 1 ? 5 : size == 3 ? 4 : 1;
    return (2 * units * num + den) / (2 * den);
}

} // namespace screen
