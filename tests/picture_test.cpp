// The window's own scaler and the page's fitted drawing: where the picture
// sits, what each target pixel shows, that the short cuts give the plain
// blend, and that redrawing only what changed gives what drawing all gives.
#include "machine/vga.h"
#include "display/picture.h"
#include "../platform/web/fitted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

const uint8_t VGA_RGB[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

struct Image {
    int w, h, bytes;
    std::vector<uint8_t> px;
    Image(int w_, int h_, int bytes_) : w(w_), h(h_), bytes(bytes_), px((size_t)w_ * h_ * bytes_, 0xEE) {}
    picture::Target target() { return {px.data(), w * bytes, w, h}; }
    uint32_t at(int x, int y) const
    {
        uint32_t v = 0;
        std::memcpy(&v, &px[((size_t)y * w + x) * bytes], bytes);
        return v;
    }
};

void fill_random(std::mt19937 &rng)
{
    for (uint8_t &p : vga::fb)
        p = (uint8_t)(rng() % 16);
}

// The short cuts of fitted drawing are checked against the plain blend of
// every device pixel's four VGA pixels.
const uint32_t UNTOUCHED = 0x12345678;

// Device pixel (ox, oy) of a fit laid out by ax, ay: its four VGA pixels
// blended, red, green, blue from the low byte.
uint32_t blend(const picture::Scaler::Axis &ax, const picture::Scaler::Axis &ay, int ox, int oy)
{
    const int fx = ax.f[ox], fy = ay.f[oy];
    const uint8_t *top = vga::fb + ay.a[oy] * vga::W, *bottom = vga::fb + ay.b[oy] * vga::W;
    const int c[4] = {top[ax.a[ox]] & 15, top[ax.b[ox]] & 15, bottom[ax.a[ox]] & 15, bottom[ax.b[ox]] & 15};
    uint32_t v = 0;
    for (int k = 0; k < 3; k++) {
        int upper = VGA_RGB[c[0]][k] * (256 - fx) + VGA_RGB[c[1]][k] * fx;
        int lower = VGA_RGB[c[2]][k] * (256 - fx) + VGA_RGB[c[3]][k] * fx;
        v |= (uint32_t)((upper * (256 - fy) + lower * fy + 32768) >> 16) << (8 * k);
    }
    return v;
}

// Screens that meet each short cut's edges: runs of one colour across
// eight-byte words and up to the last column, rows that differ only below.
const std::vector<std::pair<const char *, std::function<uint8_t(int, int, std::mt19937 &)>>> screens = {
    {"random", [](int, int, std::mt19937 &r) { return (uint8_t)(r() % 16); }},
    {"black", [](int, int, std::mt19937 &) { return (uint8_t)0; }},
    {"grey", [](int, int, std::mt19937 &) { return (uint8_t)7; }},
    {"columns", [](int x, int, std::mt19937 &) { return (uint8_t)(x % 2 ? 4 : 15); }},
    {"wide columns", [](int x, int, std::mt19937 &) { return (uint8_t)(x / 9 % 2 ? 1 : 14); }},
    {"rows", [](int, int y, std::mt19937 &) { return (uint8_t)(y % 3 ? 0 : 12); }},
    {"edges", [](int x, int y, std::mt19937 &) { return (uint8_t)(x == 0 || x == vga::W - 1 || y == vga::H - 1 ? 4 : 0); }},
    {"runs", [](int x, int y, std::mt19937 &r) {
         static int left = 0, colour = 0;
         if (x == 0 && y == 0)
             left = 0;
         if (left-- <= 0)
             left = (int)(r() % 40), colour = (int)(r() % 3);
         return (uint8_t)colour;
     }},
};

void fill_screen(int n, std::mt19937 &rng)
{
    for (int y = 0; y < vga::H; y++)
        for (int x = 0; x < vga::W; x++)
            vga::fb[y * vga::W + x] = screens[n].second(x, y, rng);
}

// Fits at whole scales, between them, and below the picture's own size.
const std::pair<int, int> sizes[] = {{885, 664}, {1279, 959}, {700, 525}, {1000, 750}, {1280, 960}, {640, 480}, {500, 375}};

// Whole, and parts that end at every side.
struct Part {
    int x0, y0, x1, y1;
};
std::vector<Part> parts(std::mt19937 &rng)
{
    std::vector<Part> v = {{0, 0, vga::W, vga::H}, {vga::W - 1, 0, vga::W, vga::H}, {0, vga::H - 3, 17, vga::H}};
    for (int i = 0; i < 6; i++) {
        int x0 = (int)(rng() % vga::W), y0 = (int)(rng() % vga::H);
        v.push_back({x0, y0, std::min(vga::W, x0 + 1 + (int)(rng() % 80)), std::min(vga::H, y0 + 1 + (int)(rng() % 30))});
    }
    return v;
}

class Picture : public ::testing::Test {
protected:
    void SetUp() override { std::memcpy(vga::palette, VGA_RGB, sizeof vga::palette); }
    picture::Format rgb888()
    {
        picture::Format f;
        EXPECT_TRUE(picture::Format::from_masks(4, 0xFF0000, 0xFF00, 0xFF, &f));
        return f;
    }
    // A random screen drawn whole into a w x h target of 8-bit channels.
    Image drawn(picture::Scaler &s, int w, int h, unsigned seed)
    {
        std::mt19937 rng(seed);
        fill_random(rng);
        Image img(w, h, 4);
        s.layout(w, h, rgb888());
        s.draw_all(img.target());
        return img;
    }
    // The channels of an 8-bit-a-channel pixel.
    static void split(uint32_t p, int c[3])
    {
        c[0] = p >> 16 & 255;
        c[1] = p >> 8 & 255;
        c[2] = p & 255;
    }
};

} // namespace

// Integer scaling while it fills 3/4 of the binding dimension, else the
// largest 4:3 fit; always inside the area, centred, 4:3 within a pixel.
TEST_F(Picture, Placement)
{
    struct Case {
        int aw, ah;
        int scale, w, h;
    } cases[] = {
        {640, 480, 1, 640, 480},   {700, 520, 1, 640, 480},   {800, 600, 1, 640, 480},
        {1280, 960, 2, 1280, 960}, {1400, 1000, 2, 1280, 960}, {1400, 1050, 2, 1280, 960},
        {1920, 1080, 2, 1280, 960}, {1366, 768, 0, 1024, 768}, {900, 700, 0, 900, 675},
        {320, 240, 0, 320, 240},   {500, 1000, 0, 500, 375},   {639, 480, 0, 639, 479},
        {640, 1000, 1, 640, 480},  {1, 1, 0, 1, 1},
        // Exactly 3/4 of the binding height is still whole pixels; a pixel more is not.
        {1000, 640, 1, 640, 480},  {1800, 1280, 2, 1280, 960}, {1000, 641, 0, 855, 641},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.aw) + "x" + std::to_string(c.ah));
        picture::Place p = picture::place(c.aw, c.ah);
        EXPECT_EQ(p.scale, c.scale);
        EXPECT_EQ(p.w, c.w);
        EXPECT_EQ(p.h, c.h);
        EXPECT_EQ(p.x, (c.aw - p.w) / 2);
        EXPECT_EQ(p.y, (c.ah - p.h) / 2);
        EXPECT_LE(std::abs(p.w * 3 - p.h * 4), 4) << "not 4:3 within a pixel";
    }
}

// A window opens at the largest integer scale its usable area holds, even
// where the placement would fit the picture larger (1366 x 768 holds 1x, not
// the 1024 x 768 fit); below 640 x 480 at the area's 4:3 fit.
TEST_F(Picture, OpeningSize)
{
    struct Case {
        int aw, ah, w, h;
    } cases[] = {
        {640, 480, 640, 480},     {1366, 768, 640, 480},    {1920, 1080, 1280, 960},
        {1920, 1440, 1920, 1440}, {3840, 2160, 2560, 1920}, {1279, 2000, 640, 480},
        {639, 480, 639, 479},     {800, 400, 533, 400},     {320, 240, 320, 240},
        {0, 0, 1, 1},             {-5, 300, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.aw) + "x" + std::to_string(c.ah));
        picture::Size s = picture::opening(c.aw, c.ah);
        EXPECT_EQ(s.w, c.w);
        EXPECT_EQ(s.h, c.h);
    }
}

// A window opens centred in the room its frame leaves on the usable area,
// sized in the output's pixels where they are denser than the window's units.
TEST_F(Picture, OpeningOnAnArea)
{
    struct Case {
        int x, y, w, h, left, right, top, bottom;
        picture::Size units, pixels;
        picture::Opening want;
    } cases[] = {
        {0, 0, 1280, 1024, 0, 0, 0, 0, {1, 1}, {1, 1}, {0, 32, 1280, 960, 160, 120}},
        {0, 0, 1280, 1024, 4, 4, 30, 4, {1, 1}, {1, 1}, {316, 255, 640, 480, 160, 120}},
        {100, 40, 1920, 1040, 1, 1, 24, 1, {1, 1}, {1, 1}, {419, 67, 1280, 960, 160, 120}},
        // Two pixels a unit: 1920 x 1440 pixels are 960 x 720 units.
        {0, 0, 1000, 800, 0, 0, 0, 0, {1, 1}, {2, 2}, {20, 40, 960, 720, 160, 120}},
        // Too small for the picture: its fit, and the least size no larger.
        {0, 0, 300, 200, 0, 0, 0, 0, {1, 1}, {1, 1}, {16, 0, 267, 200, 160, 120}},
        {0, 0, 120, 90, 0, 0, 0, 0, {1, 1}, {1, 1}, {0, 0, 120, 90, 120, 90}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.pixels.w));
        picture::Opening o =
            picture::opening_on(c.x, c.y, c.w, c.h, c.left, c.right, c.top, c.bottom, c.units, c.pixels);
        EXPECT_EQ(std::vector<int>({o.x, o.y, o.w, o.h, o.min_w, o.min_h}),
                  std::vector<int>({c.want.x, c.want.y, c.want.w, c.want.h, c.want.min_w, c.want.min_h}));
    }
}

// The nearest colour each field holds, at depths 15, 16, 24 and 30; masks
// that are no single run of bits, or wider than the pixel, are refused.
TEST_F(Picture, FormatFromMasks)
{
    struct Case {
        int bytes;
        uint32_t r, g, b;
        uint32_t grey55, yellow; // VGA 8 (0x555555) and 14 (0xFFFF55)
    } cases[] = {
        {2, 0x7C00, 0x03E0, 0x001F, 10u << 10 | 10u << 5 | 10, 31u << 10 | 31u << 5 | 10},
        {2, 0xF800, 0x07E0, 0x001F, 10u << 11 | 21u << 5 | 10, 31u << 11 | 63u << 5 | 10},
        {4, 0xFF0000, 0xFF00, 0xFF, 0x555555, 0xFFFF55},
        {4, 0x3FF00000, 0xFFC00, 0x3FF, 341u << 20 | 341u << 10 | 341, 1023u << 20 | 1023u << 10 | 341},
    };
    for (const Case &c : cases) {
        picture::Format f;
        ASSERT_TRUE(picture::Format::from_masks(c.bytes, c.r, c.g, c.b, &f));
        EXPECT_EQ(f.vga[8], c.grey55);
        EXPECT_EQ(f.vga[14], c.yellow);
        EXPECT_EQ(f.vga[0], 0u);
    }
    picture::Format f;
    EXPECT_FALSE(picture::Format::from_masks(4, 0xF0F000, 0xFF00, 0xFF, &f));
    EXPECT_FALSE(picture::Format::from_masks(2, 0xFF0000, 0xFF00, 0xFF, &f));
    EXPECT_FALSE(picture::Format::from_masks(4, 0, 0xFF00, 0xFF, &f));
}

// At an integer scale each VGA pixel is a block of its colour, black around.
TEST_F(Picture, IntegerBlocks)
{
    picture::Format f = rgb888();
    picture::Scaler s;
    Image img = drawn(s, 1400, 1050, 1);
    ASSERT_EQ(s.placed().scale, 2);
    const picture::Place &p = s.placed();
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            bool in = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
            uint32_t want = in ? f.vga[vga::fb[(y - p.y) / 2 * vga::W + (x - p.x) / 2]] : 0;
            ASSERT_EQ(img.at(x, y), want) << x << "," << y;
        }
}

// Fitted (full screen on 1366 x 768 and others): the target pixel at each
// VGA pixel's centre has exactly its colour; every other pixel is a blend
// of the VGA pixels under it, of at most two a side, and sharp: at most one
// blended target pixel between two VGA pixels.
TEST_F(Picture, FittedSharpBilinear)
{
    std::mt19937 rng(2);
    fill_random(rng);
    picture::Format f = rgb888();
    for (auto [w, h] : {std::pair{1366, 768}, {900, 700}, {1900, 1400}, {880, 660}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        picture::Scaler s;
        Image img(w, h, 4);
        s.layout(w, h, f);
        const picture::Place p = s.placed();
        ASSERT_EQ(p.scale, 0);
        s.draw_all(img.target());
        double sx = (double)p.w / vga::W, sy = (double)p.h / vga::H;
        for (int vy = 0; vy < vga::H; vy++)
            for (int vx = 0; vx < vga::W; vx++) {
                int x = p.x + (int)((vx + 0.5) * sx), y = p.y + (int)((vy + 0.5) * sy);
                ASSERT_EQ(img.at(x, y), f.vga[vga::fb[vy * vga::W + vx]]) << "VGA " << vx << "," << vy;
            }
        for (int y = p.y; y < p.y + p.h; y++)
            for (int x = p.x; x < p.x + p.w; x++) {
                // The VGA pixels this target pixel overlaps.
                int vx0 = (int)((x - p.x) / sx), vx1 = std::min(vga::W - 1, (int)((x - p.x + 1) / sx));
                int vy0 = (int)((y - p.y) / sy), vy1 = std::min(vga::H - 1, (int)((y - p.y + 1) / sy));
                int got[3], lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
                split(img.at(x, y), got);
                for (int vy = vy0; vy <= vy1; vy++)
                    for (int vx = vx0; vx <= vx1; vx++)
                        for (int k = 0; k < 3; k++) {
                            lo[k] = std::min(lo[k], (int)VGA_RGB[vga::fb[vy * vga::W + vx]][k]);
                            hi[k] = std::max(hi[k], (int)VGA_RGB[vga::fb[vy * vga::W + vx]][k]);
                        }
                for (int k = 0; k < 3; k++)
                    ASSERT_TRUE(got[k] >= lo[k] && got[k] <= hi[k]) << x << "," << y << " blends what is not under it";
            }
        // Sharp: across columns of two colours in turn, no two neighbouring
        // target pixels are blends, and some are.
        for (int v = 0; v < vga::W * vga::H; v++)
            vga::fb[v] = v % 2 ? 1 : 14;
        s.draw_all(img.target());
        int y = p.y + p.h / 2, blended = 0, run = 0, longest = 0;
        for (int x = p.x; x < p.x + p.w; x++) {
            bool blend = img.at(x, y) != f.vga[1] && img.at(x, y) != f.vga[14];
            blended += blend;
            run = blend ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LE(longest, 1) << "an edge blurred over more than one pixel";
        EXPECT_GT(blended, 0) << "no edge is smoothed";
        fill_random(rng);
    }
}

// A screen smaller than the picture (320 x 240): every target pixel is the
// mean of the 2 x 2 VGA pixels it stands for.
TEST_F(Picture, HalfSizeIsTheMeanOfFour)
{
    picture::Scaler s;
    Image img = drawn(s, 320, 240, 3);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            int got[3];
            split(img.at(x, y), got);
            for (int k = 0; k < 3; k++) {
                int sum = 0;
                for (int d = 0; d < 4; d++)
                    sum += VGA_RGB[vga::fb[(2 * y + d / 2) * vga::W + 2 * x + d % 2]][k];
                ASSERT_NEAR(got[k], sum / 4.0, 1.0) << x << "," << y;
            }
        }
}

// Random changes, each redrawn through draw() alone: the target is then
// exactly what drawing everything gives, at every kind of scale and pixel
// size, also where the format cannot blend (a colour map's cells).
TEST_F(Picture, RedrawingChangesEqualsDrawingAll)
{
    picture::Format map;
    map.bytes = 1;
    for (int i = 0; i < 16; i++)
        map.vga[i] = 100 + i;
    picture::Format f16;
    ASSERT_TRUE(picture::Format::from_masks(2, 0xF800, 0x07E0, 0x001F, &f16));
    struct Case {
        int w, h;
        picture::Format f;
    } cases[] = {{1280, 960, rgb888()}, {1366, 768, rgb888()}, {320, 240, f16}, {1024, 700, f16}, {900, 700, map}};
    std::mt19937 rng(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.f.bytes));
        fill_random(rng);
        picture::Scaler s;
        s.layout(c.w, c.h, c.f);
        Image img(c.w, c.h, c.f.bytes), fresh(c.w, c.h, c.f.bytes);
        s.draw_all(img.target());
        for (int step = 0; step < 40; step++) {
            int x0 = rng() % vga::W, y0 = rng() % vga::H;
            int x1 = std::min(vga::W, x0 + 1 + (int)(rng() % 40)), y1 = std::min(vga::H, y0 + 1 + (int)(rng() % 16));
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++)
                    vga::fb[y * vga::W + x] = (uint8_t)(rng() % 16);
            picture::Rect r = s.draw(img.target(), x0, y0, x1, y1);
            EXPECT_FALSE(r.empty());
        }
        s.draw_all(fresh.target());
        ASSERT_EQ(img.px, fresh.px);
    }
}

// The page's fitted canvas (web/fitted.cpp, whose short cuts fill runs of
// one colour): inside what a part's drawing returns, the blend
// (opaque); outside it, nothing written.
TEST_F(Picture, PageFitDrawsTheBlend)
{
    uint32_t rgba[16];
    for (int i = 0; i < 16; i++)
        rgba[i] = 0xFF000000u | VGA_RGB[i][2] << 16 | VGA_RGB[i][1] << 8 | VGA_RGB[i][0];
    std::mt19937 rng(11);
    for (auto [w, h] : sizes) {
        picture::Scaler::Axis ax, ay;
        ax.layout(w, vga::W, true);
        ay.layout(h, vga::H, true);
        std::vector<uint32_t> out((size_t)w * h);
        for (size_t n = 0; n < screens.size(); n++) {
            fill_screen((int)n, rng);
            for (const Part &p : parts(rng)) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + screens[n].first + " part " +
                             std::to_string(p.x0) + "," + std::to_string(p.y0) + "-" + std::to_string(p.x1) + "," +
                             std::to_string(p.y1));
                std::fill(out.begin(), out.end(), UNTOUCHED);
                picture::Rect r = fitted::draw(out.data(), ax, ay, rgba, p.x0, p.y0, p.x1, p.y1);
                if (p.x0 == 0 && p.y0 == 0 && p.x1 == vga::W && p.y1 == vga::H) {
                    ASSERT_TRUE(r.x0 == 0 && r.y0 == 0 && r.x1 == w && r.y1 == h);
                }
                for (int oy = 0; oy < h; oy++)
                    for (int ox = 0; ox < w; ox++) {
                        bool in = ox >= r.x0 && ox < r.x1 && oy >= r.y0 && oy < r.y1;
                        uint32_t want = in ? 0xFF000000u | blend(ax, ay, ox, oy) : UNTOUCHED;
                        ASSERT_EQ(out[(size_t)oy * w + ox], want) << "device pixel " << ox << "," << oy;
                    }
            }
        }
    }
}

// The scaler's short cuts (colours shared by all four sources, rows that
// repeat, blocks), 8 bits a channel, on a target with room around the
// picture: the blend where the picture is, whole and in parts; nothing
// written around it.
TEST_F(Picture, ScalerDrawsTheBlend)
{
    picture::Format f;
    ASSERT_TRUE(picture::Format::from_masks(4, 0xFF, 0xFF00, 0xFF0000, &f));
    std::mt19937 rng(12);
    for (auto [w, h] : sizes) {
        picture::Scaler s;
        s.layout(w + 6, h + 4, f);
        const picture::Place pl = s.placed();
        picture::Scaler::Axis ax, ay;
        ax.layout(pl.w, vga::W, true);
        ay.layout(pl.h, vga::H, true);
        std::vector<uint32_t> out((size_t)(w + 6) * (h + 4));
        picture::Target t = {(uint8_t *)out.data(), (w + 6) * 4, w + 6, h + 4};
        for (size_t n = 0; n < screens.size(); n++) {
            fill_screen((int)n, rng);
            for (const Part &p : parts(rng)) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + screens[n].first + " part " +
                             std::to_string(p.x0) + "," + std::to_string(p.y0));
                std::fill(out.begin(), out.end(), UNTOUCHED);
                picture::Rect r = s.draw(t, p.x0, p.y0, p.x1, p.y1);
                ASSERT_FALSE(r.empty());
                for (int y = 0; y < t.h; y++)
                    for (int x = 0; x < t.w; x++) {
                        bool in = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                        uint32_t want = in ? blend(ax, ay, x - pl.x, y - pl.y) : UNTOUCHED;
                        ASSERT_EQ(out[(size_t)y * t.w + x], want) << "target pixel " << x << "," << y;
                    }
            }
        }
    }
}
