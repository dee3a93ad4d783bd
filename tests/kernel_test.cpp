// The graphics kernel measured in its framebuffer: lines, clipping, the
// current position and the font's metrics.
#include <gtest/gtest.h>

#include "machine/raster.h"
#include "screen.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using screen::at;
using screen::lit;
using screen::px;

struct LineCase {
    const char *name;
    int x1, y1, x2, y2;
    // The pixels expected on screen, as a box they fill (axis lines) or -1
    // where only the count and end points are checked.
    int bx0, by0, bx1, by1;
};

// Whole lines and lines cut at each edge of the screen.
const LineCase line_cases[] = {
    {"horizontal", 10, 20, 30, 20, 10, 20, 30, 20},
    {"horizontal_backwards", 30, 20, 10, 20, 10, 20, 30, 20},
    {"vertical", 50, 5, 50, 40, 50, 5, 50, 40},
    {"vertical_backwards", 50, 40, 50, 5, 50, 5, 50, 40},
    {"point", 7, 9, 7, 9, 7, 9, 7, 9},
    {"screen_corners_row", 0, 0, 639, 0, 0, 0, 639, 0},
    {"screen_corners_column", 639, 0, 639, 479, 639, 0, 639, 479},
    {"cut_left", -40, 100, 25, 100, 0, 100, 25, 100},
    {"cut_right", 600, 200, 700, 200, 600, 200, 639, 200},
    {"cut_top", 320, -30, 320, 12, 320, 0, 320, 12},
    {"cut_bottom", 100, 470, 100, 520, 100, 470, 100, 479},
    {"through_both_sides", -5, 300, 700, 300, 0, 300, 639, 300},
    {"through_top_and_bottom", 2, -1, 2, 480, 2, 0, 2, 479},
};

class Lines : public testing::TestWithParam<LineCase> {};

TEST_P(Lines, FillExactlyTheirPixels)
{
    const LineCase &c = GetParam();
    screen::up();
    setcolor(RED);
    line(c.x1, c.y1, c.x2, c.y2);
    screen::Extent e = lit();
    EXPECT_EQ(e.x0, c.bx0);
    EXPECT_EQ(e.y0, c.by0);
    EXPECT_EQ(e.x1, c.bx1);
    EXPECT_EQ(e.y1, c.by1);
    EXPECT_EQ(e.count, long(c.bx1 - c.bx0 + 1) * (c.by1 - c.by0 + 1));
    EXPECT_EQ(at(c.bx0, c.by0), RED);
    EXPECT_EQ(at(c.bx1, c.by1), RED);
}

INSTANTIATE_TEST_SUITE_P(Kernel, Lines, testing::ValuesIn(line_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct Slant {
    const char *name;
    int x1, y1, x2, y2;
};

// Slanted lines, whole and crossing each edge and corner: what is on screen
// is the whole line's pixels that fall on the screen, end points included.
const Slant slants[] = {
    {"whole", 10, 10, 100, 47},
    {"steep", 200, 300, 190, 400},
    {"cut_left", -60, 10, 40, 90},
    {"cut_right", 600, 400, 660, 300},
    {"cut_top", 300, -25, 330, 60},
    {"cut_bottom", 400, 450, 380, 530},
    {"cut_top_left_corner", -30, -10, 30, 50},
    {"cut_bottom_right_corner", 620, 470, 660, 490},
    {"off_screen", -100, -100, -10, -50},
};

class SlantedLines : public testing::TestWithParam<Slant> {};

TEST_P(SlantedLines, AreTheWholeLineClippedAtTheEdge)
{
    const Slant &c = GetParam();
    std::set<std::pair<int, int>> want;
    int steps = 0;
    raster_line(c.x1, c.y1, c.x2, c.y2, [&](int x, int y) {
        steps++;
        if (x >= 0 && x < 640 && y >= 0 && y < 480)
            want.insert({x, y});
    });
    // One pixel per step of the longer axis, both ends included.
    EXPECT_EQ(steps, std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1);

    screen::up();
    setcolor(LIGHTGRAY);
    line(c.x1, c.y1, c.x2, c.y2);
    std::set<std::pair<int, int>> got;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (at(x, y)) {
                EXPECT_EQ(at(x, y), LIGHTGRAY);
                got.insert({x, y});
            }
    EXPECT_EQ(got, want);
    if (c.x1 >= 0 && c.x1 < 640 && c.y1 >= 0 && c.y1 < 480) {
        EXPECT_EQ(at(c.x1, c.y1), LIGHTGRAY);
    }
    if (c.x2 >= 0 && c.x2 < 640 && c.y2 >= 0 && c.y2 < 480) {
        EXPECT_EQ(at(c.x2, c.y2), LIGHTGRAY);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernel, SlantedLines, testing::ValuesIn(slants),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Kernel, PutpixelOffScreenDrawsNothing)
{
    screen::up();
    const int points[][2] = {{-1, 0}, {640, 0}, {0, -1}, {0, 480}, {-5, -5}, {700, 500}};
    for (auto &p : points)
        putpixel(p[0], p[1], WHITE);
    EXPECT_TRUE(lit().empty());
    putpixel(639, 479, DARKGRAY);
    EXPECT_EQ(at(639, 479), DARKGRAY);
}

TEST(Kernel, ClearviewportBlanksAndHomesThePosition)
{
    screen::up();
    line(0, 0, 639, 479);
    moveto(200, 300);
    clearviewport();
    EXPECT_TRUE(lit().empty());
    EXPECT_EQ(getx(), 0);
    EXPECT_EQ(gety(), 0);
}

struct Advance {
    int size;
    const char *text;
};

const Advance advances[] = {
    {1, "Handle:"}, {1, "a"}, {1, "W W"}, {3, "and you will"}, {3, "\xDB\xDB"},
    {4, "Velvet"}, {4, "\x82t\xE9"}, {1, ""}, {4, "\x01\x1F\xFF"},
};

class Position : public testing::TestWithParam<Advance> {};

// outtext moves on by the text's width, and drawing piece by piece lands
// every glyph where drawing it in one go does. The width is each glyph's
// design width (its width at size 4, scale 1/1) scaled by the size's own
// factor, 3/5 at size 1 and 3/4 at size 3, rounded down glyph by glyph.
TEST_P(Position, OuttextAdvancesByTheWidth)
{
    const Advance &c = GetParam();
    std::string s = c.text;
    screen::up();
    const int num = c.size == 1 ? 3 : c.size == 3 ? 3 : 1, den = c.size == 1 ? 5 : c.size == 3 ? 4 : 1;
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 4);
    int sum = 0;
    for (char ch : s)
        sum += textwidth(std::string(1, ch).c_str()) * num / den;
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, c.size);
    EXPECT_EQ(textwidth(s.c_str()), sum);

    moveto(20, 200);
    outtext(s.c_str());
    EXPECT_EQ(getx(), 20 + sum);
    EXPECT_EQ(gety(), 200);
    std::vector<uint8_t> whole(vga::fb, vga::fb + sizeof vga::fb);

    clearviewport();
    moveto(20, 200);
    for (char ch : s)
        outtext(std::string(1, ch).c_str());
    EXPECT_EQ(getx(), 20 + sum);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), vga::fb));
}

TEST_P(Position, OuttextxyLeavesThePosition)
{
    const Advance &c = GetParam();
    screen::up();
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, c.size);
    moveto(33, 44);
    outtextxy(100, 100, c.text);
    EXPECT_EQ(getx(), 33);
    EXPECT_EQ(gety(), 44);
    std::vector<uint8_t> via_xy(vga::fb, vga::fb + sizeof vga::fb);
    clearviewport();
    moveto(100, 100);
    outtext(c.text);
    EXPECT_TRUE(std::equal(via_xy.begin(), via_xy.end(), vga::fb));
}

INSTANTIATE_TEST_SUITE_P(Kernel, Position, testing::ValuesIn(advances));

// A text style the kernel cannot draw is refused with its own result, and the
// style in effect stays: another font, or a direction other than horizontal.
TEST(Kernel, TextStyleRefusedKeepsTheStyle)
{
    struct Case {
        int font, dir, size;
        int result, block_width;  // width of the solid block afterwards
    } cases[] = {
        {TRIPLEX_FONT, HORIZ_DIR, 4, grOk, 16},
        {TRIPLEX_FONT, VERT_DIR, 1, grError, 16},
        {TRIPLEX_FONT, 2, 1, grError, 16},
        {0, HORIZ_DIR, 1, grFontNotFound, 16},
        {TRIPLEX_FONT, HORIZ_DIR, 3, grOk, 12},
        {TRIPLEX_FONT, VERT_DIR, 4, grError, 12},
        {TRIPLEX_FONT, HORIZ_DIR, 0, grOk, 9},
    };
    screen::up();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.font) + " " + std::to_string(c.dir) + " " + std::to_string(c.size));
        settextstyle(c.font, c.dir, c.size);
        EXPECT_EQ(graphresult(), c.result);
        EXPECT_EQ(textwidth("\xDB"), c.block_width);
    }
}

class Metrics : public testing::TestWithParam<int> {};

// The solid block: 16 units wide (its advance the design width scaled,
// rounded down), baseline to 21 units above it, no gaps.
TEST_P(Metrics, SolidBlock)
{
    int size = GetParam();
    screen::up();
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, size);
    EXPECT_EQ(textwidth("\xDB"), size == 1 ? 9 : size == 3 ? 12 : 16);
    outtextxy(100, 200, "\xDB");
    screen::Extent e = lit();
    EXPECT_EQ(e.x0, 100);
    EXPECT_EQ(e.x1, 100 + px(16, size));
    EXPECT_EQ(e.y0, 200 + px(10, size));
    EXPECT_EQ(e.y1, 200 + px(31, size));
    EXPECT_EQ(e.count, long(e.x1 - e.x0 + 1) * (e.y1 - e.y0 + 1)) << "gaps in the block";
}

// Capitals: 21 units from 10 units below y to the baseline 31 below.
TEST_P(Metrics, CapitalH)
{
    int size = GetParam();
    screen::up();
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, size);
    outtextxy(100, 200, "H");
    screen::Extent e = lit();
    EXPECT_EQ(e.y0, 200 + px(10, size));
    EXPECT_EQ(e.y1, 200 + px(31, size));
    EXPECT_GE(e.x0, 100);
    EXPECT_LE(e.x1, 100 + textwidth("H"));
    // Each stem is a solid column from cap height to the baseline.
    int stems = 0;
    for (int x = e.x0; x <= e.x1; x++) {
        bool full = true;
        for (int y = e.y0; y <= e.y1; y++)
            full = full && at(x, y);
        stems += full;
    }
    EXPECT_GE(stems, 2);
}

// A row of blocks is one solid bar: neighbours meet.
TEST_P(Metrics, BlocksMeetTheirNeighbours)
{
    int size = GetParam();
    screen::up();
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, size);
    outtextxy(50, 100, "\xDB\xDB\xDB\xDB");
    screen::Extent e = lit();
    EXPECT_EQ(e.x1, 50 + 3 * textwidth("\xDB") + px(16, size));
    EXPECT_EQ(e.count, long(e.x1 - e.x0 + 1) * (e.y1 - e.y0 + 1));
}

INSTANTIATE_TEST_SUITE_P(Kernel, Metrics, testing::Values(1, 3, 4),
                         [](const auto &info) { return "size" + std::to_string(info.param); });

TEST(Kernel, TextIsClippedAtTheScreenEdges)
{
    screen::up();
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 4);
    // Blocks reaching out of each edge: what stays is the part on screen.
    outtextxy(630, 5, "\xDB");
    outtextxy(-8, 100, "\xDB");
    outtextxy(300, -20, "\xDB");
    outtextxy(300, 450, "\xDB");
    for (int y = 15; y <= 36; y++)
        EXPECT_TRUE(at(639, y) && at(630, y) && !at(629, y)) << y;
    for (int y = 110; y <= 131; y++)
        EXPECT_TRUE(at(0, y) && at(8, y) && !at(9, y)) << y;
    for (int x = 300; x <= 316; x++) {
        EXPECT_TRUE(at(x, 0) && at(x, 11) && !at(x, 12)) << x;
        EXPECT_TRUE(at(x, 460) && at(x, 479) && !at(x, 459)) << x;
    }
}

} // namespace
