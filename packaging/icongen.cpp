// Draws the program's icon with its own kernel: the banner's red frame, its
// sparkle of noise and the title's "VE", in the VGA palette. Each size has
// a design that reads at that size: the triplex "VE" from 32 pixels up, the
// console font's at 24, and at 16 letters set pixel by pixel, as the stroke
// font has no strokes that small. The maskable one (the web page's, for
// launchers that cut icons to a shape) keeps frame and title inside the
// middle circle that every shape leaves, the noise running to the edges.
//   icongen SIZE OUT.png [maskable]  (SIZE 16, 24, 32, 48, 64, 128, 192, 256
//                                     or 512; maskable 512)
//   icongen SIZE... OUT.cpp          the same as 0xAARRGGBB pixels, for a
//                                    window's icons (platform/x11/window_icon.h)
#include <graphics.h>
#include <stdlib.h>

#include "headless/dump.h"
#include "machine/console_font.h"
#include "machine/vga.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum Letters { PIXELS, CONSOLE, TRIPLEX };

// Drawn at canvas pixels, each shown scale x scale (the stroke font's larger
// sizes break its strokes apart); text is the triplex size; bold draws the
// letters twice, a pixel apart, in white (the 16 pixel ones are drawn bold);
// noise is one pixel in so many; the frame is inset pixels in from each edge
// (maskable: at 22% of the size its corners are inside the circle of 40%
// radius).
struct Look {
    int size, canvas, scale;
    Letters letters;
    int text;
    bool bold;
    int noise, inset;
};
const Look looks[] = {
    {16, 16, 1, PIXELS, 0, true, 40, 0},     {24, 24, 1, CONSOLE, 0, true, 30, 0},
    {32, 32, 1, TRIPLEX, 2, true, 20, 0},    {48, 48, 1, TRIPLEX, 3, true, 14, 0},
    {64, 64, 1, TRIPLEX, 4, true, 14, 0},    {128, 128, 1, TRIPLEX, 7, true, 14, 0},
    {192, 96, 2, TRIPLEX, 5, true, 14, 0},   {256, 128, 2, TRIPLEX, 7, true, 14, 0},
    {512, 128, 4, TRIPLEX, 7, true, 14, 0},
};
const Look maskable = {512, 128, 4, TRIPLEX, 4, true, 14, 28};

// The 16 pixel "VE", 12 x 9, in bold strokes two pixels wide.
const char *const ve16[] = {
    "##..##.#####",
    "##..##.##...",
    "##..##.##...",
    "##..##.##...",
    "##..##.####.",
    ".####..##...",
    ".####..##...",
    "..##...##...",
    "..##...#####",
};

void pixels_ve(int n)
{
    int w = (int)std::strlen(ve16[0]), h = (int)(sizeof ve16 / sizeof *ve16);
    int x0 = (n - w) / 2, y0 = (n - h) / 2;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (ve16[y][x] == '#')
                putpixel(x0 + x, y0 + y, WHITE);
}

void console_ve(int n, bool bold)
{
    using console_font::glyphs;
    int x0 = (n - 2 * console_font::W - bold) / 2, y0 = (n - console_font::H) / 2;
    const char ve[] = "VE";
    for (int i = 0; i < 2; i++)
        for (int y = 0; y < console_font::H; y++)
            for (int x = 0; x < console_font::W; x++)
                if (glyphs[(uint8_t)ve[i]][y] & (0x80 >> x))
                    for (int dx = 0; dx <= (int)bold; dx++)
                        putpixel(x0 + i * console_font::W + x + dx, y0 + y, WHITE);
}

void triplex_ve(int n, int text, bool bold)
{
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, text);
    setcolor(WHITE);
    int x = (n - textwidth("VE") - bold) / 2, y = (n - textheight("VE")) / 2;
    for (int dx = 0; dx <= (int)bold; dx++)
        outtextxy(x + dx, y, "VE");
}

const Look *look_of(const char *size)
{
    for (const Look &l : looks)
        if (atoi(size) == l.size)
            return &l;
    return nullptr;
}

// Draws one look at the framebuffer's top left, from the generator's start.
void draw(const Look &look)
{
    srand(1);
    cleardevice();
    const int n = look.canvas, last = n - 1;
    // The banner's noise, in its colours (black twice as likely).
    static const int noise[5] = {BLACK, WHITE, LIGHTGRAY, DARKGRAY, BLACK};
    for (int i = 0; i < n * n / look.noise; i++) {
        int x = 1 + rand() % (n - 2), y = 1 + rand() % (n - 2);
        putpixel(x, y, noise[rand() % 5]);
    }
    const int a = look.inset, b = last - look.inset;
    setcolor(RED);
    line(a, a, b, a);
    line(a, a, a, b);
    line(a, b, b, b);
    line(b, a, b, b);
    switch (look.letters) {
    case PIXELS: pixels_ve(n); break;
    case CONSOLE: console_ve(n, look.bold); break;
    case TRIPLEX: triplex_ve(n, look.text, look.bold); break;
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool cpp = false;
    bool masked = argc == 4 && std::strcmp(argv[3], "maskable") == 0 && std::atoi(argv[1]) == maskable.size;
    int last_arg = masked ? 2 : argc - 1;
    if (argc >= 3) {
        std::string out = argv[last_arg];
        cpp = out.size() > 4 && out.compare(out.size() - 4, 4, ".cpp") == 0;
    }
    std::vector<const Look *> wanted;
    for (int i = 1; i < last_arg; i++)
        wanted.push_back(masked ? &maskable : look_of(argv[i]));
    if (wanted.empty() || (!cpp && wanted.size() > 1) || std::count(wanted.begin(), wanted.end(), nullptr)) {
        std::fprintf(stderr, "usage: icongen SIZE OUT.png [maskable] | icongen SIZE... OUT.cpp "
                             "(SIZE 16|24|32|48|64|128|192|256|512)\n");
        return 2;
    }
    short driver = VGA, mode = VGAHI;
    if (registerbgidriver(EGAVGA_driver) < 0 || registerbgifont(triplex_font) < 0)
        return 1;
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk)
        return 1;
    if (!cpp) {
        draw(*wanted[0]);
        return dump_png_area(argv[2], vga::fb, wanted[0]->canvas, wanted[0]->canvas, wanted[0]->scale) ? 0 : 1;
    }

    std::ofstream out(argv[argc - 1]);
    out << "// Generated by packaging/icongen; do not edit.\n"
           "#include \"x11/window_icon.h\"\n\n";
    for (const Look *look : wanted) {
        draw(*look);
        out << "static const uint32_t icon" << look->size << "[] = {\n";
        for (int y = 0; y < look->size; y++) {
            for (int x = 0; x < look->size; x++) {
                const uint8_t *rgb = vga::palette[vga::fb[y / look->scale * vga::W + x / look->scale]];
                out << (0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2]) << "u,";
            }
            out << "\n";
        }
        out << "};\n";
    }
    out << "extern const int window_icon::count = " << wanted.size() << ";\n"
        << "extern const window_icon::Icon window_icon::icons[] = {";
    for (const Look *look : wanted)
        out << "{" << look->size << ", icon" << look->size << "}, ";
    out << "};\n";
    out.close();
    return out ? 0 : 1;
}
