// What a display is told to send: every changed pixel, in rectangles no
// taller than a row of tiles, and little that did not change.
#include <gtest/gtest.h>

#include "display/damage.h"
#include "screen.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A display's copy of the screen, updated only from the rectangles it is given.
uint8_t seen[vga::W * vga::H];

std::vector<damage::Box> present(bool all = false)
{
    std::vector<damage::Box> sent;
    damage::changed_runs(all, [&](int x0, int y0, int x1, int y1) {
        sent.push_back({x0, y0, x1, y1});
        for (int y = y0; y < y1; y++)
            std::memcpy(seen + y * vga::W + x0, vga::fb + y * vga::W + x0, x1 - x0);
    });
    return sent;
}

// A clear screen, shown.
void start()
{
    screen::up();
    present(true);
    std::memcpy(seen, vga::fb, sizeof seen);
}

std::string str(const std::vector<damage::Box> &v)
{
    std::string s;
    for (auto &b : v)
        s += "(" + std::to_string(b.x0) + "," + std::to_string(b.y0) + ")-(" + std::to_string(b.x1) + "," +
             std::to_string(b.y1) + ") ";
    return s;
}

struct Case {
    const char *name;
    std::vector<std::vector<int>> pixels;  // x, y, colour
    std::vector<damage::Box> sent;
};

const Case cases[] = {
    {"one_pixel", {{347, 31, 7}}, {{347, 31, 348, 32}}},
    {"same_colour_again", {{347, 31, 0}}, {}},
    {"written_back_before_shown", {{20, 20, 15}, {20, 20, 0}}, {}},
    {"two_in_one_tile", {{17, 18, 8}, {30, 29, 8}}, {{17, 18, 31, 30}}},
    {"tile_edges", {{15, 15, 7}, {16, 15, 7}}, {{15, 15, 17, 16}}},
    {"near_in_a_row_go_together", {{100, 40, 15}, {140, 41, 15}}, {{100, 40, 141, 42}}},
    {"far_in_a_row_go_apart", {{10, 33, 15}, {600, 46, 15}}, {{10, 33, 11, 34}, {600, 46, 601, 47}}},
    {"rows_of_tiles_apart", {{5, 15, 7}, {5, 16, 7}}, {{5, 15, 6, 16}, {5, 16, 6, 17}}},
    {"screen_corners", {{0, 0, 15}, {639, 479, 15}}, {{0, 0, 1, 1}, {639, 479, 640, 480}}},
};

class Sent : public testing::TestWithParam<Case> {};

TEST_P(Sent, OnlyWhatChanged)
{
    const Case &c = GetParam();
    start();
    for (auto &p : c.pixels)
        putpixel(p[0], p[1], p[2]);
    auto sent = present();
    EXPECT_EQ(str(sent), str(c.sent));
    EXPECT_EQ(std::memcmp(seen, vga::fb, sizeof seen), 0);
}

INSTANTIATE_TEST_SUITE_P(Damage, Sent, testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Damage, EverythingAfterAResize)
{
    start();
    auto sent = present(true);
    ASSERT_EQ(sent.size(), (size_t)vga::TILES_Y);
    for (int i = 0; i < vga::TILES_Y; i++)
        EXPECT_EQ(str({sent[i]}), str({{0, i * vga::TILE, vga::W, (i + 1) * vga::TILE}}));
    EXPECT_TRUE(present().empty()) << "nothing changed since";
}

// A display that sent the whole picture its own way takes it all as shown:
// nothing is left to send until something changes again.
TEST(Damage, TakeAll)
{
    start();
    setcolor(15);
    line(0, 0, 639, 479);
    outtextxy(100, 200, "Velvet");
    damage::take_all();
    EXPECT_FALSE(vga::any_dirty);
    EXPECT_TRUE(present().empty());
    putpixel(347, 31, 7);
    EXPECT_EQ(str(present()), str({{347, 31, 348, 32}}));
}

// Lines, text, pixels and clears at random: after every present the display's
// copy is the screen, and no rectangle leaves its row of tiles.
TEST(Damage, RandomDrawingIsAlwaysShownWhole)
{
    start();
    std::srand(7);
    auto r = [](int n) { return std::rand() % n; };
    const char *texts[] = {"Velvet", "Handle:", "\xDB\xDB\xDB", "w"};
    long sent_area = 0, changed = 0;
    for (int frame = 0; frame < 400; frame++) {
        std::vector<uint8_t> before(vga::fb, vga::fb + vga::W * vga::H);
        for (int op = r(12); op > 0; op--) {
            switch (r(20)) {
            case 0:
                setcolor(r(16));
                line(r(700) - 30, r(540) - 30, r(700) - 30, r(540) - 30);
                break;
            case 1:
                setcolor(r(16));
                settextstyle(TRIPLEX_FONT, HORIZ_DIR, 1 + r(4));
                outtextxy(r(700) - 30, r(540) - 30, texts[r(4)]);
                break;
            case 2:
                if (r(10) == 0)
                    clearviewport();
                break;
            default:
                putpixel(r(660) - 10, r(500) - 10, r(16));
            }
        }
        for (size_t i = 0; i < before.size(); i++)
            changed += before[i] != vga::fb[i];
        auto sent = present();
        for (auto &b : sent) {
            sent_area += b.area();
            ASSERT_LT(b.x0, b.x1);
            ASSERT_LT(b.y0, b.y1);
            ASSERT_EQ(b.y0 / vga::TILE, (b.y1 - 1) / vga::TILE) << "frame " << frame;
        }
        ASSERT_EQ(std::memcmp(seen, vga::fb, sizeof seen), 0) << "frame " << frame;
    }
    EXPECT_GT(changed, 0);
    EXPECT_GE(sent_area, changed);
}

} // namespace
