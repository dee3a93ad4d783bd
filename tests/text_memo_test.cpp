// Repeated text is repaired rather than stroked again: random sequences of
// every kernel call, run once with the kernel remembering text and once
// without, must leave byte-equal screens after every call, and every pixel
// that changed must lie in a tile marked for the displays.
#include <gtest/gtest.h>

#include "dos/text_memo.h"
#include "machine/fnv.h"
#include "screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <string>
#include <vector>

namespace {

struct Op {
    enum Kind { PIXEL, NOISE, TEXTXY, TEXT, MOVETO, COLOUR, STYLE, LINE, CLEAR, FONT, REINIT, QUERY } kind;
    int a, b, c, d;
};

const char *const texts[] = {
    "Velvet Eclipse Lancer Knights", "Application Generator", "Handle:", "w", "\xDB\xDB\xDB", "",
    "\x01\x82t\xE9\xFF", "ww ww",
};
const int places[][2] = {{115, 15}, {150, 45}, {100, 25}, {-30, -20}, {600, 460}, {1, 150}, {130, 16}};
constexpr int TEXTS = sizeof texts / sizeof *texts, PLACES = sizeof places / sizeof *places;

const char *describe(Op::Kind k)
{
    static const char *names[] = {"putpixel", "many putpixels", "outtextxy", "outtext", "moveto", "setcolor", "settextstyle",
                                  "line", "clear", "registerbgifont", "closegraph+initgraph", "query"};
    return names[k];
}

// Mostly what the key wait does (a pixel, then the same two texts), mixed
// with every other call, positions near the texts and off the screen's edges.
std::vector<Op> sequence(unsigned seed, int n)
{
    std::mt19937 g(seed);
    auto r = [&](int k) { return (int)(g() % (unsigned)k); };
    std::vector<Op> ops;
    while ((int)ops.size() < n) {
        int w = r(100);
        if (w < 30) {
            bool near = r(4) != 0;
            ops.push_back({Op::PIXEL, near ? 80 + r(480) : r(680) - 20, near ? r(140) : r(520) - 20, r(20), 0});
        } else if (w < 45) {
            // The title's pattern: a pixel, then two texts, in one style and colour.
            ops.push_back({Op::PIXEL, 100 + r(440), r(100), r(16), 0});
            ops.push_back({Op::TEXTXY, 0, 0, 0, 0});
            ops.push_back({Op::TEXTXY, 1, 1, 0, 0});
        } else if (w < 60) {
            ops.push_back({Op::TEXTXY, r(TEXTS), r(PLACES), 0, 0});
        } else if (w < 64) {
            ops.push_back({Op::MOVETO, r(PLACES), 0, 0, 0});
            ops.push_back({Op::TEXT, r(TEXTS), 0, 0, 0});
        } else if (w < 66) {
            ops.push_back({Op::TEXT, r(TEXTS), 0, 0, 0});
        } else if (w < 76) {
            static const int colours[] = {0, 4, 7, 8, 15, 8, 8, 20};
            ops.push_back({Op::COLOUR, r(3) ? colours[r(8)] : r(32), 0, 0, 0});
        } else if (w < 84) {
            static const int sizes[] = {1, 3, 4, 4, 0, 11, 2, 10};
            ops.push_back({Op::STYLE, r(8) ? TRIPLEX_FONT : 2, r(2), sizes[r(8)], 0});
        } else if (w < 91) {
            bool near = r(2) != 0;
            if (near)
                ops.push_back({Op::LINE, 80 + r(480), r(140), 80 + r(480), r(140)});
            else
                ops.push_back({Op::LINE, r(800) - 80, r(640) - 80, r(800) - 80, r(640) - 80});
        } else if (w < 92) {
            ops.push_back({Op::CLEAR, r(2), 0, 0, 0});
        } else if (w < 93) {
            ops.push_back({Op::FONT, r(4) ? 1 + r(2) : 0, 0, 0, 0});
        } else if (w < 94) {
            ops.push_back({Op::REINIT, 0, 0, 0, 0});
        } else if (w < 95) {
            ops.push_back({Op::NOISE, 1 + r(5000), (int)g(), 0, 0});
        } else {
            ops.push_back({Op::QUERY, r(680) - 20, r(520) - 20, r(TEXTS), 0});
        }
    }
    return ops;
}

const unsigned char not_a_font[64] = {'V', 'L', 'K', 'F'};

// A good font whose V and e have each other's shapes.
const std::vector<unsigned char> &swapped_font()
{
    static std::vector<unsigned char> img;
    if (img.empty()) {
        auto u32 = [](const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; };
        img.assign(triplex_font, triplex_font + u32(triplex_font + 8));
        for (int k = 0; k < 8; k++)
            std::swap(img[16 + 'V' * 8 + k], img[16 + 'e' * 8 + k]);
        uint32_t h = fnv1a(img.data() + 16, img.size() - 16);
        for (int k = 0; k < 4; k++)
            img[12 + k] = (unsigned char)(h >> 8 * k);
    }
    return img;
}

void graphics_on()
{
    short driver = VGA, mode = VGAHI;
    ASSERT_GE(registerbgidriver(EGAVGA_driver), 0);
    ASSERT_GE(registerbgifont(triplex_font), 0);
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
}

// Runs one call; what it returns goes into out.
void run(const Op &o, std::vector<long> &out)
{
    switch (o.kind) {
    case Op::PIXEL: putpixel(o.a, o.b, o.c); break;
    case Op::NOISE: {
        // More pixels over the texts than a text keeps a list of.
        uint32_t st = (uint32_t)o.b;
        for (int i = 0; i < o.a; i++) {
            st = st * 22695477u + 1;
            putpixel(80 + (int)(st >> 8) % 480, (int)(st >> 20) % 140, (int)(st >> 4) % 16);
        }
        break;
    }
    case Op::TEXTXY: outtextxy(places[o.b][0], places[o.b][1], texts[o.a]); break;
    case Op::TEXT: outtext(texts[o.a]); break;
    case Op::MOVETO: moveto(places[o.a][0], places[o.a][1]); break;
    case Op::COLOUR: setcolor(o.a); break;
    case Op::STYLE: settextstyle(o.a, o.b, o.c); break;
    case Op::LINE: line(o.a, o.b, o.c, o.d); break;
    case Op::CLEAR: o.a ? clearviewport() : cleardevice(); break;
    case Op::FONT: {
        const void *images[] = {not_a_font, triplex_font, swapped_font().data()};
        out.push_back(registerbgifont(images[o.a]));
        break;
    }
    case Op::REINIT: {
        closegraph();
        putpixel(10, 10, WHITE);  // nothing while graphics are off
        outtextxy(115, 15, texts[0]);
        short driver = VGA, mode = VGAHI;
        initgraph(&driver, &mode, "");
        break;
    }
    case Op::QUERY:
        out.push_back(getpixel(o.a, o.b));
        out.push_back(getx());
        out.push_back(gety());
        out.push_back(getcolor());
        out.push_back(textwidth(texts[o.c]));
        out.push_back(textheight(texts[o.c]));
        break;
    }
    out.push_back(graphresult());
}

// 64 bits of the whole screen, in four independent lanes for speed.
uint64_t hash_screen()
{
    uint64_t h[4] = {1, 2, 3, 4};
    for (size_t i = 0; i < sizeof vga::fb; i += 32)
        for (int k = 0; k < 4; k++) {
            uint64_t w;
            std::memcpy(&w, vga::fb + i + 8 * k, 8);
            h[k] = (h[k] ^ w) * 0x9E3779B97F4A7C15ull;
            h[k] ^= h[k] >> 29;
        }
    return (h[0] * 3 + h[1]) * 5 + h[2] * 7 + h[3];
}

struct Played {
    std::vector<uint64_t> screens;  // after every call
    std::vector<long> results;
    std::vector<uint8_t> last;      // the whole screen at the end
};

// Every pixel that changed since `before` lies in a marked tile; the marks
// are then taken, as a display takes them.
::testing::AssertionResult marked(const uint8_t *before)
{
    for (size_t i = 0; i < sizeof vga::fb; i += 8) {
        if (std::memcmp(before + i, vga::fb + i, 8) == 0)
            continue;
        for (size_t j = i; j < i + 8; j++) {
            int x = j % vga::W, y = j / vga::W;
            if (before[j] != vga::fb[j] &&
                (!(vga::dirty[y / vga::TILE][x / vga::TILE] >> (y % vga::TILE) & 1) || !vga::any_dirty))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") changed unmarked";
        }
    }
    std::memset(vga::dirty, 0, sizeof vga::dirty);
    vga::any_dirty = false;
    return ::testing::AssertionSuccess();
}

// Plays the calls; the screen's hash is kept after every `every` calls.
Played play(const std::vector<Op> &ops, bool remember, bool check_marks, size_t every = 1)
{
    Played out;
    text_memo::enable(remember);
    graphics_on();
    std::vector<uint8_t> before(vga::fb, vga::fb + sizeof vga::fb);
    for (size_t i = 0; i < ops.size(); i++) {
        run(ops[i], out.results);
        if (i % every == 0)
            out.screens.push_back(hash_screen());
        if (check_marks) {
            EXPECT_TRUE(marked(before.data())) << "call " << i << ", " << describe(ops[i].kind);
            std::memcpy(before.data(), vga::fb, sizeof vga::fb);
        }
    }
    out.last.assign(vga::fb, vga::fb + sizeof vga::fb);
    return out;
}

TEST(RememberedText, RandomCallsGiveTheScreenOfDrawingEverything)
{
    const int SEQUENCES = 40, CALLS = 500;
    long repaired_text = 0;
    for (unsigned seed = 1; seed <= SEQUENCES; seed++) {
        std::vector<Op> ops = sequence(seed, CALLS);
        Played full = play(ops, false, false);
        long before = text_memo::repairs();
        Played kept = play(ops, true, seed <= 8);
        repaired_text += text_memo::repairs() - before;
        ASSERT_EQ(kept.results, full.results) << "seed " << seed;
        for (size_t i = 0; i < ops.size(); i++)
            ASSERT_EQ(kept.screens.at(i), full.screens.at(i))
                << "seed " << seed << ": screens differ after call " << i << ", " << describe(ops[i].kind);
        ASSERT_EQ(std::memcmp(kept.last.data(), full.last.data(), kept.last.size()), 0) << "seed " << seed;
    }
    text_memo::enable(true);
    // Screens alike prove nothing if nothing was repaired.
    EXPECT_GT(repaired_text, SEQUENCES * 10);
}

// A write that touches only the edge row or column of a remembered text's
// ink forgets it as any other write over it does: the repeat strokes it again.
TEST(RememberedText, WriteOnTheInksEdgeForgetsIt)
{
    // The ink's box of "Handle:" at (100, 25), size 1, white.
    const std::vector<Op> draw = {{Op::STYLE, TRIPLEX_FONT, 0, 1, 0}, {Op::COLOUR, 15, 0, 0, 0}, {Op::TEXTXY, 2, 2, 0, 0}};
    Played alone = play(draw, false, false);
    int bx0 = vga::W, by0 = vga::H, bx1 = -1, by1 = -1;
    for (int i = 0; i < vga::W * vga::H; i++)
        if (alone.last[i]) {
            bx0 = std::min(bx0, i % vga::W), bx1 = std::max(bx1, i % vga::W);
            by0 = std::min(by0, i / vga::W), by1 = std::max(by1, i / vga::W);
        }
    ASSERT_LE(bx0, bx1);
    const struct {
        const char *name;
        int x0, y0, x1, y1;
    } edges[] = {
        {"left column", bx0, 0, bx0, vga::H - 1},
        {"right column", bx1, 0, bx1, vga::H - 1},
        {"top row", 0, by0, vga::W - 1, by0},
        {"bottom row", 0, by1, vga::W - 1, by1},
    };
    for (const auto &e : edges) {
        SCOPED_TRACE(e.name);
        std::vector<Op> ops = draw;
        ops.push_back({Op::COLOUR, 4, 0, 0, 0});
        ops.push_back({Op::LINE, e.x0, e.y0, e.x1, e.y1});
        ops.push_back({Op::COLOUR, 15, 0, 0, 0});
        ops.push_back({Op::TEXTXY, 2, 2, 0, 0});
        Played full = play(ops, false, false);
        Played kept = play(ops, true, false);
        EXPECT_EQ(kept.screens, full.screens);
    }
    text_memo::enable(true);
}

// The key wait's own pattern, long enough for the noise to cover the title:
// no stroke is needed after the first, and the screen is the full drawing's.
TEST(RememberedText, TitleUnderNoise)
{
    std::vector<Op> ops;
    std::mt19937 g(5);
    ops.push_back({Op::STYLE, TRIPLEX_FONT, 0, 4, 0});
    ops.push_back({Op::COLOUR, 8, 0, 0, 0});
    for (int i = 0; i < 20000; i++) {
        ops.push_back({Op::PIXEL, 1 + (int)(g() % 640), 1 + (int)(g() % 100), (int)(g() % 16), 0});
        ops.push_back({Op::TEXTXY, 0, 0, 0, 0});
        ops.push_back({Op::TEXTXY, 1, 1, 0, 0});
    }
    Played full = play(ops, false, false, 300);
    long before = text_memo::repairs();
    Played kept = play(ops, true, false, 300);
    EXPECT_EQ(text_memo::repairs() - before, 2 * 20000 - 2) << "each text stroked once, then only repaired";
    text_memo::enable(true);
    ASSERT_EQ(std::memcmp(kept.last.data(), full.last.data(), kept.last.size()), 0);
    EXPECT_EQ(kept.screens, full.screens);
}

} // namespace
