// Draws the program's icon with its own kernel: the banner's red frame, its
// sparkle of noise and the title's triplex "VE", in the VGA palette. The
// maskable one (the web page's, for launchers that cut icons to a shape)
// keeps frame and title inside the middle circle that every shape leaves,
// the noise running to the edges.
//   icongen SIZE OUT.png [maskable]   (SIZE 48, 192, 256 or 512)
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
    // Maskable: the frame at 22% of the size in from each edge has its
    // corners inside the circle of 40% radius.
    struct Look { int size, canvas, text, scale, inset; };
    static const Look looks[] = {{48, 48, 3, 1, 0}, {192, 96, 5, 2, 0}, {256, 128, 7, 2, 0}, {512, 128, 7, 4, 0}};
    static const Look maskable[] = {{512, 128, 4, 4, 28}};
    bool masked = argc == 4 && std::strcmp(argv[3], "maskable") == 0;
    const Look *look = nullptr;
    for (const Look &l : looks)
        if (argc == 3 && atoi(argv[1]) == l.size)
            look = &l;
    for (const Look &l : maskable)
        if (masked && atoi(argv[1]) == l.size)
            look = &l;
    if (!look) {
        std::fprintf(stderr, "usage: icongen 48|192|256|512 OUT.png, or icongen 512 OUT.png maskable\n");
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
    const int a = look->inset, b = last - look->inset;
    setcolor(RED);
    line(a, a, b, a);
    line(a, a, a, b);
    line(a, b, b, b);
    line(b, a, b, b);
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, look->text);
    setcolor(LIGHTGRAY);
    outtextxy((n - textwidth("VE")) / 2, (n - textheight("VE")) / 2, "VE");

    return dump_png_area(argv[2], vga::fb, n, n, look->scale) ? 0 : 1;
}
