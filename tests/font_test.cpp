// The triplex font: every code page 437 glyph, the program's own texts laid
// out as the screen needs them, and registration refusing a damaged font or
// driver image.
#include <gtest/gtest.h>

#include "machine/fnv.h"
#include "machine/font.h"
#include "machine/images.h"
#include "screen.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern const unsigned long triplex_font_size;

namespace {

using screen::at;
using screen::lit;

class Glyphs : public testing::TestWithParam<int> {};

// Codes 32-254 draw something (space only moves on), within a line's height.
TEST_P(Glyphs, CodePageCovered)
{
    int size = GetParam();
    screen::up();
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, size);
    for (int c = 32; c <= 254; c++) {
        char s[2] = {(char)c, 0};
        clearviewport();
        outtextxy(200, 150, s);
        screen::Extent e = lit();
        EXPECT_GT(textwidth(s), 0) << "code " << c;
        if (c == ' ') {
            EXPECT_TRUE(e.empty());
            continue;
        }
        ASSERT_FALSE(e.empty()) << "code " << c << " draws nothing";
        EXPECT_GE(e.y0, 150) << "code " << c;
        EXPECT_LE(e.y1, 150 + screen::px(font_layout::BASELINE + 7, size) + 1) << "code " << c;
    }
}

TEST_P(Glyphs, ControlCodesAndFFAreEmpty)
{
    int size = GetParam();
    screen::up();
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, size);
    for (int c = 1; c <= 255; c = c == 31 ? 255 : c + 1) {
        char s[2] = {(char)c, 0};
        moveto(300, 300);
        outtext(s);
        EXPECT_EQ(getx(), 300) << "code " << c;
        EXPECT_EQ(textwidth(s), 0) << "code " << c;
        if (c == 255)
            break;
    }
    EXPECT_TRUE(lit().empty());
    const font::Raster &nul = font::raster(0, size);
    EXPECT_EQ(nul.advance, 0);
    EXPECT_TRUE(nul.dx.empty());
}

INSTANTIATE_TEST_SUITE_P(Font, Glyphs, testing::Values(1, 3, 4),
                         [](const auto &info) { return "size" + std::to_string(info.param); });

// No pixel of any glyph lies left of its origin at any size, so erasing an
// echo never touches its label.
TEST(Font, NothingLeftOfTheOriginAtAnySize)
{
    screen::up();
    for (int size = 1; size <= 10; size++)
        for (int c = 33; c <= 254; c++) {
            const font::Raster &g = font::raster((uint8_t)c, size);
            EXPECT_GE(g.x0, 0) << "code " << c << " size " << size;
            EXPECT_TRUE(std::all_of(g.dx.begin(), g.dx.end(), [](auto dx) { return dx >= 0; }))
                << "code " << c << " size " << size;
        }
}

// The program's texts, read from its source so the checks follow it.
struct Call {
    std::vector<int> at;
    std::string text;
};

std::vector<Call> calls(const std::string &pattern, int numbers)
{
    std::ifstream in(VELK_SOURCE);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string src = ss.str();
    std::vector<Call> out;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(src.begin(), src.end(), re); it != std::sregex_iterator(); ++it) {
        Call c;
        for (int i = 1; i <= numbers; i++)
            c.at.push_back(std::stoi((*it)[i]));
        c.text = (*it)[numbers + 1];
        out.push_back(c);
    }
    return out;
}

TEST(Font, LabelsEndLeftOfTheirAnswers)
{
    std::vector<Call> rows =
        calls(R"re(i_s\((\d+),\s*(\d+),\s*(\d+),\s*(\d+),\s*"([^"]*)"\))re", 4);
    ASSERT_EQ(rows.size(), 10u);
    int checked = 0;
    for (auto &r : rows) {
        if (r.at[3] != r.at[1]) // the answer goes on the next row
            continue;
        screen::up();
        outtextxy(r.at[0], r.at[1], r.text.c_str());
        screen::Extent e = lit();
        ASSERT_FALSE(e.empty());
        EXPECT_LE(e.x1, r.at[2] - 2) << r.text << " ends at " << e.x1 << ", its answer at " << r.at[2];
        checked++;
    }
    EXPECT_EQ(checked, 8);
}

// Where a text's pixels would go, with no clipping to hide an overflow.
screen::Extent extent(int x, int y, const std::string &s, int size)
{
    screen::Extent e;
    for (unsigned char c : s) {
        const font::Raster &g = font::raster(c, size);
        if (!g.dx.empty()) {
            e.x0 = std::min(e.x0, x + g.x0);
            e.x1 = std::max(e.x1, x + g.x1);
            e.y0 = std::min(e.y0, y + g.y0);
            e.y1 = std::max(e.y1, y + g.y1);
            e.count += (long)g.dx.size();
        }
        x += g.advance;
    }
    return e;
}

TEST(Font, TitleStaysInsideTheBanner)
{
    std::vector<Call> texts = calls(R"re(outtextxy\((\d+),\s*(\d+),\s*"([^"]*)"\))re", 2);
    int titles = 0;
    for (auto &t : texts) {
        if (t.at[0] == 1)
            continue; // the closing screen
        titles++;
        screen::up();
        screen::Extent e = extent(t.at[0], t.at[1], t.text, 4);
        ASSERT_FALSE(e.empty());
        // Inside the red frame at x 1..639, y 1..100.
        EXPECT_GE(e.x0, 2) << t.text;
        EXPECT_LE(e.x1, 638) << t.text;
        EXPECT_GE(e.y0, 2) << t.text;
        EXPECT_LE(e.y1, 99) << t.text;
    }
    EXPECT_EQ(titles, 2);
}

TEST(Font, ClosingLinesFitTheScreen)
{
    std::vector<Call> texts = calls(R"re(outtextxy\((\d+),\s*(\d+),\s*"([^"]*)"\))re", 2);
    int lines = 0;
    for (auto &t : texts) {
        if (t.at[0] != 1)
            continue;
        lines++;
        screen::up();
        screen::Extent e = extent(t.at[0], t.at[1], t.text, 3);
        EXPECT_LE(e.x1, 639) << t.text;
        // What the kernel draws is all of it.
        screen::up();
        settextstyle(TRIPLEX_FONT, HORIZ_DIR, 3);
        outtextxy(t.at[0], t.at[1], t.text.c_str());
        EXPECT_EQ(lit().x1, e.x1) << t.text;
    }
    EXPECT_EQ(lines, 3);
}

// Glyphs whose Hershey namesakes are other characters: the caret (Hershey's
// up arrow has a stem and reaches the baseline) and the sharp s (Greek beta
// descends below it). Rows in design units from the top of the text.
struct Rows {
    int code;
    int top, bottom;
};

TEST(Font, CaretAndSharpSAreTheCodePages)
{
    const Rows rows[] = {{'^', 10, 16}, {0xE1, 10, font_layout::BASELINE}};
    for (int size : {1, 3, 4})
        for (const Rows &r : rows) {
            screen::up();
            settextstyle(TRIPLEX_FONT, HORIZ_DIR, size);
            char s[2] = {(char)r.code, 0};
            outtextxy(100, 100, s);
            screen::Extent e = lit();
            ASSERT_FALSE(e.empty());
            EXPECT_EQ(e.y0, 100 + screen::px(r.top, size)) << "code " << r.code << " size " << size;
            EXPECT_EQ(e.y1, 100 + screen::px(r.bottom, size)) << "code " << r.code << " size " << size;
            if (r.code != '^')
                continue;
            // A chevron: its tip alone in the middle on top, both arms' ends at the bottom.
            int mid = (e.x0 + e.x1) / 2;
            for (int x = e.x0; x <= e.x1; x++) {
                if (at(x, e.y0)) {
                    EXPECT_LE(std::abs(x - mid), 1) << "size " << size << ": the tip at x " << x;
                }
            }
            EXPECT_TRUE(at(e.x0, e.y1) && at(e.x1, e.y1)) << "size " << size;
        }
}

// ---- registration ----------------------------------------------------------

using namespace font_layout;

uint32_t get32(const std::vector<uint8_t> &v, size_t at) { return le::get32(&v[at]); }
void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) { le::put32(&v[at], x); }
// After a structural change, a hash that matches again, so that only the
// structure check can catch it.
void rehash(std::vector<uint8_t> &v)
{
    put32(v, AT_HASH, fnv1a(v.data() + HASHED_FROM, get32(v, AT_SIZE) - HASHED_FROM));
}

struct Damage {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> apply;
};

const size_t GLYPH_A = TABLE + 'A' * ENTRY;

const Damage damages[] = {
    {"bad_magic", [](auto &v) { v[0] = 'X'; }},
    {"bad_version", [](auto &v) { v[AT_VERSION]++; }},
    {"bad_count", [](auto &v) { v[AT_COUNT]--; }},
    {"flipped_stroke_byte", [](auto &v) { v[get32(v, GLYPH_A) + 1] ^= 0x10; }},
    {"flipped_last_byte", [](auto &v) { v[get32(v, AT_SIZE) - 1] ^= 0x01; }},
    {"flipped_width", [](auto &v) { v[GLYPH_A + AT_ADVANCE] ^= 0x02; }},
    {"flipped_hash", [](auto &v) { v[AT_HASH + 1] ^= 0x80; }},
    {"size_truncated", [](auto &v) { put32(v, AT_SIZE, get32(v, AT_SIZE) - 1); }},
    {"size_truncated_by_half", [](auto &v) { put32(v, AT_SIZE, get32(v, AT_SIZE) / 2); }},
    {"size_below_table", [](auto &v) { put32(v, AT_SIZE, 100); }},
    {"size_grown", [](auto &v) { put32(v, AT_SIZE, get32(v, AT_SIZE) + 3); }},
    {"offset_past_end", [](auto &v) { put32(v, GLYPH_A, get32(v, AT_SIZE) + 30); rehash(v); }},
    {"offset_into_table", [](auto &v) { put32(v, GLYPH_A, 20); rehash(v); }},
    {"unknown_stroke_op", [](auto &v) { v[get32(v, GLYPH_A)] = 7; rehash(v); }},
    {"glyph_runs_off_the_end",
     [](auto &v) {
         // The last glyph's end mark becomes a stroke.
         v[get32(v, AT_SIZE) - 3] = OP_DRAW;
         rehash(v);
     }},
};

void PrintTo(const Damage &d, std::ostream *os) { *os << d.name; }

class Registration : public testing::TestWithParam<Damage> {
protected:
    void TearDown() override { ASSERT_GE(registerbgifont(triplex_font), 0); }
};

TEST_P(Registration, DamagedImageRejected)
{
    screen::up();
    // Room past the end, so a size that claims more still reads our memory.
    std::vector<uint8_t> img(triplex_font, triplex_font + triplex_font_size);
    img.resize(triplex_font_size + 64, 0);
    std::vector<uint8_t> good = img;
    ASSERT_GE(registerbgifont(good.data()), 0) << "the undamaged copy";
    ASSERT_GE(registerbgifont(triplex_font), 0);

    GetParam().apply(img);
    EXPECT_NE(img, good) << "damage changed nothing";
    EXPECT_LT(registerbgifont(img.data()), 0);

    // The font registered before still draws.
    outtextxy(10, 10, "H");
    EXPECT_FALSE(lit().empty());
}

INSTANTIATE_TEST_SUITE_P(Font, Registration, testing::ValuesIn(damages),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Font, NullImageRejected)
{
    EXPECT_LT(registerbgifont(nullptr), 0);
}

// The driver image: every header field the kernel relies on, the palette
// under the hash, and the hash itself.
struct DriverDamage {
    const char *name;
    size_t at;
    uint8_t flip;
    bool rehash; // the hash made to fit again, so that only the field check can catch it
};

const DriverDamage driver_damages[] = {
    {"bad_magic", 0, 0x20, true},
    {"bad_version", driver_layout::AT_VERSION, 0x01, true},
    {"bad_driver", driver_layout::AT_DRIVER, 0x01, true},
    {"bad_mode", driver_layout::AT_MODE, 0x01, true},
    {"bad_width", driver_layout::AT_WIDTH, 0x01, true},
    {"bad_height", driver_layout::AT_HEIGHT + 1, 0x01, true},
    {"bad_colours", driver_layout::AT_COLOURS, 0x01, true},
    {"flipped_palette_byte", driver_layout::AT_PALETTE + 5, 0x01, false},
    {"flipped_hash", driver_layout::AT_HASH + 3, 0x80, false},
};

void PrintTo(const DriverDamage &d, std::ostream *os) { *os << d.name; }

class DriverRegistration : public testing::TestWithParam<DriverDamage> {
protected:
    void TearDown() override { ASSERT_GE(registerbgidriver(EGAVGA_driver), 0); }
};

TEST_P(DriverRegistration, DamagedImageRejected)
{
    const DriverDamage &d = GetParam();
    std::vector<uint8_t> img(EGAVGA_driver, EGAVGA_driver + driver_layout::SIZE);
    ASSERT_GE(registerbgidriver(img.data()), 0) << "the undamaged copy";
    ASSERT_GE(registerbgidriver(EGAVGA_driver), 0);
    img[d.at] ^= d.flip;
    if (d.rehash)
        le::put32(&img[driver_layout::AT_HASH], fnv1a(img.data(), driver_layout::AT_HASH));
    EXPECT_LT(registerbgidriver(img.data()), 0);
}

INSTANTIATE_TEST_SUITE_P(Driver, DriverRegistration, testing::ValuesIn(driver_damages),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Driver, NullImageRejected)
{
    EXPECT_LT(registerbgidriver(nullptr), 0);
}

} // namespace
