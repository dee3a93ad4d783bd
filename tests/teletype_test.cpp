// The console font in code page 437 order, and the teletype that draws the
// console's text over the picture with it.
#include <gtest/gtest.h>

#include "machine/console_font.h"
#include "machine/teletype.h"
#include "machine/vga.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using console_font::glyphs;
constexpr int CW = console_font::W, CH = console_font::H;

// Cells whose shape the code page fixes: a wrong order or a wrong character
// picked from the font shows here.
TEST(ConsoleFont, CellsTheCodePageFixes)
{
    struct Case {
        int code;
        const char *what;
        bool (*holds)(const uint8_t *rows);
    } cases[] = {
        {0, "blank", [](const uint8_t *r) { return std::all_of(r, r + CH, [](uint8_t b) { return b == 0; }); }},
        {32, "blank", [](const uint8_t *r) { return std::all_of(r, r + CH, [](uint8_t b) { return b == 0; }); }},
        {255, "blank (no-break space)",
         [](const uint8_t *r) { return std::all_of(r, r + CH, [](uint8_t b) { return b == 0; }); }},
        {219, "full block", [](const uint8_t *r) { return std::all_of(r, r + CH, [](uint8_t b) { return b == 0xFF; }); }},
        {220, "lower half block",
         [](const uint8_t *r) {
             return std::all_of(r, r + CH / 2, [](uint8_t b) { return b == 0; }) &&
                    std::all_of(r + CH / 2, r + CH, [](uint8_t b) { return b == 0xFF; });
         }},
        {223, "upper half block",
         [](const uint8_t *r) {
             return std::all_of(r, r + CH / 2, [](uint8_t b) { return b == 0xFF; }) &&
                    std::all_of(r + CH / 2, r + CH, [](uint8_t b) { return b == 0; });
         }},
        {221, "left half block", [](const uint8_t *r) { return std::all_of(r, r + CH, [](uint8_t b) { return b == 0xF0; }); }},
        {222, "right half block", [](const uint8_t *r) { return std::all_of(r, r + CH, [](uint8_t b) { return b == 0x0F; }); }},
        {179, "vertical line, one pattern top to bottom",
         [](const uint8_t *r) { return r[0] != 0 && std::all_of(r, r + CH, [&](uint8_t b) { return b == r[0]; }); }},
        {196, "horizontal line, one full row",
         [](const uint8_t *r) { return std::count(r, r + CH, (uint8_t)0xFF) >= 1 && std::count(r, r + CH, (uint8_t)0) >= CH - 2; }},
        {197, "cross: a full row and the line through the others",
         [](const uint8_t *r) { return std::count(r, r + CH, (uint8_t)0xFF) >= 1 && r[0] == glyphs[179][0]; }},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(c.holds(glyphs[c.code])) << "code " << c.code << ", " << c.what;
}

TEST(ConsoleFont, EveryOtherCodeHasAPicture)
{
    for (int c = 1; c < 255; c++) {
        if (c == 32)
            continue;
        bool inked = false;
        for (int r = 0; r < CH; r++)
            inked |= glyphs[c][r] != 0;
        EXPECT_TRUE(inked) << "code " << c;
    }
    // Letters are told apart.
    EXPECT_NE(0, std::memcmp(glyphs['A'], glyphs['a'], CH));
    EXPECT_NE(0, std::memcmp(glyphs['e'], glyphs[130], CH)); // é
    EXPECT_NE(0, std::memcmp(glyphs['O'], glyphs['0'], CH));
}

class Teletype : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(vga::fb, 4, sizeof vga::fb); // a red picture underneath
        std::memset(vga::dirty, 0, sizeof vga::dirty);
        teletype::home();
    }
    void put(const std::string &s, uint8_t colour = teletype::COLOUR)
    {
        teletype::write((const uint8_t *)s.data(), s.size(), colour);
    }
    // The cell at (row, col) shows code in colour on black.
    static ::testing::AssertionResult cell(int row, int col, uint8_t code, uint8_t colour = teletype::COLOUR)
    {
        for (int y = 0; y < CH; y++)
            for (int x = 0; x < CW; x++) {
                uint8_t want = glyphs[code][y] & (0x80 >> x) ? colour : 0;
                uint8_t got = vga::fb[(row * CH + y) * vga::W + col * CW + x];
                if (got != want)
                    return ::testing::AssertionFailure()
                           << "cell " << row << "," << col << " pixel " << x << "," << y << " is " << (int)got
                           << ", code " << (int)code << " wants " << (int)want;
            }
        return ::testing::AssertionSuccess();
    }
    static bool untouched(int row, int col)
    {
        for (int y = 0; y < CH; y++)
            for (int x = 0; x < CW; x++)
                if (vga::fb[(row * CH + y) * vga::W + col * CW + x] != 4)
                    return false;
        return true;
    }
};

TEST_F(Teletype, TheCursorMovesAsTheBiosMovesIt)
{
    struct Case {
        std::string text;
        int row, col;
    } cases[] = {
        {"abc", 0, 3},
        {"abc\r", 0, 0},
        {"ab\n", 1, 2}, // a line feed alone keeps the column
        {"ab\r\n", 1, 0},
        {"ab\b", 0, 1},
        {"\b", 0, 0}, // never before the row's start
        {"ab\a", 0, 2},
        {std::string(80, 'x'), 1, 0}, // the last column full: on at the next row
        {std::string(81, 'x'), 1, 1},
        {std::string(29, '\n'), 29, 0},
        {std::string(40, '\n'), 29, 0}, // scrolled, the cursor stays on the last row
    };
    for (const Case &c : cases) {
        SetUp();
        put(c.text);
        EXPECT_EQ(c.row, teletype::row()) << ::testing::PrintToString(c.text);
        EXPECT_EQ(c.col, teletype::col()) << ::testing::PrintToString(c.text);
    }
}

TEST_F(Teletype, ACharacterFillsItsWholeCellOverThePicture)
{
    put("V");
    EXPECT_TRUE(cell(0, 0, 'V'));
    EXPECT_TRUE(untouched(0, 1));
    EXPECT_TRUE(untouched(1, 0));
    // Its tile is marked for the display, the next one is not.
    EXPECT_NE(0, vga::dirty[0][0]);
    EXPECT_EQ(0, vga::dirty[0][1]);
    put("\r\nW", 15);
    EXPECT_TRUE(cell(1, 0, 'W', 15));
    // Backspace draws over a cell again.
    put("\bX", 15);
    EXPECT_TRUE(cell(1, 0, 'X', 15));
    // Control bytes the teletype acts on draw nothing.
    EXPECT_TRUE(untouched(1, 1));
}

TEST_F(Teletype, PastTheLastRowThePictureMovesUp)
{
    std::memset(vga::fb + (size_t)vga::W * CH, 9, (size_t)vga::W * CH); // row 1 light blue
    put(std::string(29, '\n') + "a\r\nb");
    EXPECT_EQ(29, teletype::row());
    // Row 1 is now row 0, the text "a" on row 28, "b" on the new last row.
    EXPECT_EQ(9, vga::fb[0]);
    EXPECT_EQ(9, vga::fb[(CH - 1) * vga::W + vga::W - 1]);
    EXPECT_TRUE(cell(28, 0, 'a'));
    EXPECT_TRUE(cell(29, 0, 'b'));
    EXPECT_TRUE(cell(29, 1, 0)); // the new row starts black
    EXPECT_NE(0, vga::dirty[0][0]);
}

TEST_F(Teletype, TheConsolesTextComesBackToItsCodePage)
{
    struct Case {
        std::string utf8;
        std::string bytes; // as drawn, row 0 on
    } cases[] = {
        {"Cannot create 'VELK.APP'", "Cannot create 'VELK.APP'"},
        {"\xC3\xA9\xC2\xA3", "\x82\x9C"},           // é £
        {"\xE2\x98\xBA\xE2\x8C\x82", "\x01\x7F"},   // the pictures of 1 and 127
        {"\xE2\x82\xAC", "?"},                      // the euro sign has no byte
        {"a\nb", std::string("a") + '\0' + "b"},    // a line end starts the next row
    };
    for (const Case &c : cases) {
        SetUp();
        teletype::write_console(c.utf8);
        int row = 0, col = 0;
        for (char b : c.bytes) {
            if (b == '\0') {
                row++;
                col = 0;
                continue;
            }
            EXPECT_TRUE(cell(row, col++, (uint8_t)b)) << ::testing::PrintToString(c.utf8);
        }
        EXPECT_EQ(row, teletype::row());
        EXPECT_EQ(col, teletype::col());
    }
}

} // namespace

// A notice covers none of what the picture drew: it starts on the first row
// of cells below the lowest drawn pixel when it fits there whole (the row
// its cursor ends on included, so nothing scrolls), else at the top over a
// band cleared for it; on a blank picture, at the top.
TEST(TeletypeNotice, BelowThePictureOrOverABandClearedForIt)
{
    const std::string line = "Saved /home/ada/VELK.APP\n";
    struct Case {
        const char *name;
        int drawn_to; // the picture's last drawn pixel row, -1: none
        std::string text;
        int first;    // the notice's first row of cells
    } cases[] = {
        {"blank picture", -1, line, 0},
        {"text at the top", 105, line, 7},
        {"drawn to a row's last pixel", 111, line, 7},
        {"the last row free", 463, "a", 29},
        {"no row left for the cursor after it", 463, "a\n", 0},
        {"too long to fit below", 105, std::string(24, '\n'), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(vga::fb, 0, sizeof vga::fb);
        if (c.drawn_to >= 0)
            std::memset(vga::fb, 15, (size_t)(c.drawn_to + 1) * vga::W);
        teletype::write_notice(c.text);
        int rows = 1 + (int)std::count(c.text.begin(), c.text.end(), '\n');
        // Above the notice the picture is as it was; its rows hold only the
        // text's cells and black.
        for (int y = 0; y < vga::H; y++) {
            int cell_row = y / CH;
            bool in_notice = cell_row >= c.first && cell_row < c.first + rows;
            for (int x = 0; x < vga::W; x++) {
                uint8_t px = vga::fb[y * vga::W + x];
                if (in_notice)
                    ASSERT_TRUE(px == 0 || px == teletype::COLOUR) << x << "," << y << " is " << (int)px;
                else
                    ASSERT_EQ(px, y <= c.drawn_to ? 15 : 0) << x << "," << y;
            }
        }
        if (c.text[0] != '\n') {
            bool inked = false;
            for (int y = c.first * CH; y < (c.first + 1) * CH; y++)
                for (int x = 0; x < vga::W; x++)
                    inked |= vga::fb[y * vga::W + x] == teletype::COLOUR;
            EXPECT_TRUE(inked) << "no text in the notice's first row";
        }
        EXPECT_EQ(teletype::row(), c.first + rows - 1);
    }
}
