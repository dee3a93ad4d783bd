// Draws the program's icon with its own kernel: the banner's red frame, its
// sparkle of noise and the title's triplex "VE", in the VGA palette.
//   icongen SIZE OUT.png   (SIZE 48 or 256)
#include <graphics.h>
#include <stdlib.h>

#include "headless/dump.h"
#include "machine/vga.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // Drawn at 48 pixels, or at 128 and doubled: the stroke font's larger
    // sizes break its strokes apart.
    struct Look { int size, canvas, text, scale; };
    static const Look looks[] = {{48, 48, 3, 1}, {256, 128, 7, 2}};
    const Look *look = nullptr;
    for (const Look &l : looks)
        if (argc == 3 && atoi(argv[1]) == l.size)
            look = &l;
    if (!look) {
        std::fprintf(stderr, "usage: icongen 48|256 OUT.png\n");
        return 2;
    }
    short driver = VGA, mode = VGAHI;
    if (registerbgidriver(EGAVGA_driver) < 0 || registerbgifont(triplex_font) < 0)
        return 1;
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk)
        return 1;

    const int n = look->canvas, last = n - 1;
    // The banner's noise: one pixel in 14, in its colours (black twice as likely).
    static const int noise[5] = {BLACK, WHITE, LIGHTGRAY, DARKGRAY, BLACK};
    for (int i = 0; i < n * n / 14; i++) {
        int x = 1 + rand() % (n - 2), y = 1 + rand() % (n - 2);
        putpixel(x, y, noise[rand() % 5]);
    }
    setcolor(RED);
    line(0, 0, last, 0);
    line(0, 0, 0, last);
    line(0, last, last, last);
    line(last, 0, last, last);
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, look->text);
    setcolor(LIGHTGRAY);
    outtextxy((n - textwidth("VE")) / 2, (n - textheight("VE")) / 2, "VE");

    return dump_png_area(argv[2], vga::fb, n, n, look->scale) ? 0 : 1;
}
