// The kernel's text drawing (cached glyph rasters cut into wide stores, with
// clipping decided once per glyph) against a plain reference that rasterises
// every stroke of the font image afresh and clips pixel by pixel.
#include <gtest/gtest.h>
#include <graphics.h>

#include "machine/font.h"
#include "machine/images.h"
#include "machine/raster.h"
#include "machine/vga.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int W = 640, H = 480;

// Reading the font image as its header describes it, with nothing cached.
struct Reference {
    std::vector<uint8_t> fb = std::vector<uint8_t>(W * H, 0);
    int color = 15, size = 1, cp_x = 0, cp_y = 0;

    static void scale(int size, int *num, int *den)
    {
        static const int t[11][2] = {{1, 1}, {3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
                                     {5, 3}, {2, 1}, {8, 3}, {3, 1}, {10, 3}};
        *num = t[size][0];
        *den = t[size][1];
    }

    // Nearest pixel, halves up: floor(u * num / den + 1/2).
    static int px(int u, int num, int den)
    {
        long t = 2L * u * num + den, d = 2L * den;
        return (int)(t >= 0 ? t / d : -((-t + d - 1) / d));
    }

    void plot(int x, int y)
    {
        if (x >= 0 && x < W && y >= 0 && y < H)
            fb[y * W + x] = (uint8_t)color;
    }

    int text(int x, int y, const std::string &s)
    {
        int num, den;
        scale(size, &num, &den);
        int start = x;
        for (unsigned char ch : s) {
            const uint8_t *entry = triplex_font + font_layout::TABLE + ch * font_layout::ENTRY;
            int cx = 0, cy = 0;
            for (const uint8_t *st = triplex_font + le::get32(entry + font_layout::AT_STROKES); st[0] != font_layout::OP_END; st += 3) {
                int nx = px((int8_t)st[1], num, den), ny = px((int8_t)st[2], num, den);
                if (st[0] == font_layout::OP_DRAW)
                    raster_line(x + cx, y + cy, x + nx, y + ny, [&](int a, int b) { plot(a, b); });
                cx = nx;
                cy = ny;
            }
            x += entry[font_layout::AT_ADVANCE] * num / den;
        }
        return x - start;
    }
};

class TextRaster : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        short driver = VGA, mode = VGAHI;
        ASSERT_GE(registerbgidriver(EGAVGA_driver), 0);
        ASSERT_GE(registerbgifont(triplex_font), 0);
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk);
    }

    void SetUp() override
    {
        clearviewport();
        setcolor(15);
        settextstyle(TRIPLEX_FONT, HORIZ_DIR, 1);
    }

    // First differing pixel, for a readable failure.
    static std::string diff(const Reference &ref)
    {
        for (int i = 0; i < W * H; i++)
            if (vga::fb[i] != ref.fb[i])
                return "first difference at (" + std::to_string(i % W) + ", " + std::to_string(i / W) +
                       "): kernel " + std::to_string(vga::fb[i]) + ", reference " + std::to_string(ref.fb[i]);
        return "";
    }
};

// Every glyph at every size, fully on screen and across each edge of it.
TEST_F(TextRaster, EveryGlyphEverySizeOnAndAcrossTheEdges)
{
    const int at[][2] = {{300, 200}, {-7, 200}, {625, 200}, {300, -12}, {300, 455}, {-9, -9}, {628, 462}};
    Reference ref;
    for (int size = 1; size <= 10; size++) {
        settextstyle(TRIPLEX_FONT, HORIZ_DIR, size);
        ref.size = size;
        for (int ch = 1; ch < 256; ch++) {
            std::string s(1, (char)ch);
            for (auto &p : at) {
                setcolor(ch % 15 + 1);
                ref.color = ch % 15 + 1;
                outtextxy(p[0], p[1], s.c_str());
                ref.text(p[0], p[1], s);
            }
            ASSERT_EQ(diff(ref), "") << "code " << ch << " size " << size;
            clearviewport();
            std::fill(ref.fb.begin(), ref.fb.end(), 0);
        }
    }
}

// Random sequences of the calls that draw, in every colour (black included,
// so text also goes over text), with positions on and off the screen.
TEST_F(TextRaster, RandomCallSequencesMatchTheReference)
{
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        Reference ref;
        clearviewport();
        setcolor(ref.color);
        settextstyle(TRIPLEX_FONT, HORIZ_DIR, ref.size);
        for (int op = 0; op < 300; op++) {
            std::string s;
            for (int n = pick(0, 12); n > 0; n--)
                s += (char)(pick(0, 3) ? pick(32, 126) : pick(1, 255));
            int x = pick(-120, 700), y = pick(-100, 540);
            switch (pick(0, 5)) {
            case 0:
                setcolor(ref.color = pick(0, 15));
                break;
            case 1:
                ref.size = pick(1, 10);
                settextstyle(TRIPLEX_FONT, HORIZ_DIR, ref.size);
                break;
            case 2:
            case 3:
                outtextxy(x, y, s.c_str());
                ref.text(x, y, s);
                break;
            case 4:
                moveto(x, y);
                ref.cp_x = x;
                ref.cp_y = y;
                [[fallthrough]];
            case 5:
                outtext(s.c_str());
                ref.cp_x += ref.text(ref.cp_x, ref.cp_y, s);
                break;
            }
            ASSERT_EQ(getx(), ref.cp_x) << "seed " << seed << " op " << op;
            ASSERT_EQ(gety(), ref.cp_y) << "seed " << seed << " op " << op;
            if (op % 10 == 9) {
                ASSERT_EQ(diff(ref), "") << "seed " << seed << " op " << op;
            }
        }
        ASSERT_EQ(diff(ref), "") << "seed " << seed;
    }
}

// The animation pass's title, drawn over noise many times, stays exactly the
// reference's picture of the same calls.
TEST_F(TextRaster, TitleOverNoise)
{
    Reference ref;
    std::mt19937 rng(7);
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 4);
    ref.size = 4;
    for (int pass = 0; pass < 2000; pass++) {
        int x = (int)(rng() % 640) + 1, y = (int)(rng() % 100) + 1, c = (int)(rng() % 16);
        putpixel(x, y, c);
        if (x < W && y < H)
            ref.fb[y * W + x] = (uint8_t)c;
        setcolor(ref.color = 8);
        outtextxy(115, 15, "Velvet Eclipse Lancer Knights");
        outtextxy(150, 45, "Application Generator");
        ref.text(115, 15, "Velvet Eclipse Lancer Knights");
        ref.text(150, 45, "Application Generator");
    }
    ASSERT_EQ(diff(ref), "");
}

} // namespace
