/*
 * Keeps one text cursor over vga::fb and paints characters there cell by cell, marking the touched
 * pixels for the displays. UTF-8 passes through console_bytes to become code page bytes; write
 * then moves the cursor and calls draw or line_feed. write_notice first works out how many rows
 * its text takes, picks a starting row and hands the same bytes to write.
 */
#include "machine/teletype.h"

#include "machine/cp437.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace teletype {

namespace {

int cur_row = 0, cur_col = 0;

void draw(uint8_t c, uint8_t colour)
{
    int x0 = cur_col * console_font::W, y0 = cur_row * console_font::H;
    for (int r = 0; r < console_font::H; r++) {
        uint8_t bits = console_font::glyphs[c][r];
        uint8_t *px = &vga::fb[(y0 + r) * vga::W + x0];
        for (int b = 0; b < console_font::W; b++)
            px[b] = bits & (0x80 >> b) ? colour : 0;
    }
    vga::mark(x0, y0, x0 + console_font::W - 1, y0 + console_font::H - 1);
}

void line_feed()
{
    // The column is left alone, so a bare LF goes straight down. On the last row cur_row stays put
    // and the pixels move up instead.
    if (cur_row + 1 < ROWS) {
        cur_row++;
        return;
    }
    constexpr size_t ROW_BYTES = (size_t)vga::W * console_font::H;
    std::memmove(vga::fb, vga::fb + ROW_BYTES, sizeof vga::fb - ROW_BYTES);
    std::memset(vga::fb + sizeof vga::fb - ROW_BYTES, 0, ROW_BYTES);
    vga::mark(0, 0, vga::W - 1, vga::H - 1);
}

// putch wrote the pictures of bytes 1..31 and 127 as their characters too.
int byte_of(uint32_t cp)
{
    // Control codes skip the lookup, so that write can act on them.
    if (cp < 32)
        return (int)cp;
    int c = cp437::from_unicode(cp);
    // Tries 1 to 31, then jumps to 127; a hit makes c non-negative and ends the loop.
    for (int b = 1; c < 0 && b < 128; b = b == 31 ? 127 : b + 1)
        if (cp437::to_unicode((uint8_t)b) == cp)
            c = b;
    return c < 0 ? '?' : c;
}

} // namespace

void home()
{
    cur_row = cur_col = 0;
}

int row() { return cur_row; }
int col() { return cur_col; }

void write(const uint8_t *p, size_t n, uint8_t colour)
{
    for (size_t i = 0; i < n; i++) {
        switch (p[i]) {
        case '\r':
            cur_col = 0;
            break;
        case '\n':
            line_feed();
            break;
        case '\b':
            // Nothing is erased: the next character drawn overwrites the cell.
            if (cur_col > 0)
                cur_col--;
            break;
        case '\a':
            break;
        default:
            draw(p[i], colour);
            // The wrap comes as soon as the last column is filled, so a line of exactly COLS
            // characters followed by CR LF leaves a blank row.
            if (++cur_col == COLS) {
                cur_col = 0;
                line_feed();
            }
        }
    }
}

// The console's UTF-8 as the bytes DOS's console wrote.
static std::string console_bytes(std::string_view utf8)
{
    std::string text(utf8), bytes;
    cp437::each_code_point(text.c_str(), [&](uint32_t cp) {
        if (cp == '\n') {
            bytes += "\r\n";
            return;
        }
        bytes += (char)byte_of(cp);
    });
    return bytes;
}

void write_console(std::string_view utf8, uint8_t colour)
{
    std::string bytes = console_bytes(utf8);
    write((const uint8_t *)bytes.data(), bytes.size(), colour);
}

void write_notice(std::string_view utf8, uint8_t colour)
{
    std::string bytes = console_bytes(utf8);
    // The rows it takes from its first, the one the cursor ends on included
    // (a row past the last would move the whole picture up).
    int rows = 1, at = 0;
    // Follows the same cursor moves as write, its early wrap included; the two must change
    // together.
    for (unsigned char c : bytes) {
        if (c == '\r')
            at = 0;
        else if (c == '\n')
            rows++;
        else if (c == '\b')
            at -= at > 0;
        else if (c != '\a' && ++at == COLS)
            at = 0, rows++;
    }
    int first = 0;
    // Scans upward for the lowest lit pixel. One in cell row 4 gives first = 5; a blank screen
    // leaves 0.
    for (int y = vga::H - 1; y >= 0 && first == 0; y--)
        for (int x = 0; x < vga::W; x++)
            if (vga::fb[y * vga::W + x]) {
                first = y / console_font::H + 1;
                break;
            }
    if (first + rows > ROWS) {
        first = 0;
        // Text taller than the screen clears all of it, and write then scrolls.
        int band = std::min(rows, ROWS) * console_font::H;
        std::memset(vga::fb, 0, (size_t)band * vga::W);
        vga::mark(0, 0, vga::W - 1, band - 1);
    }
    cur_row = first;
    cur_col = 0;
    write((const uint8_t *)bytes.data(), bytes.size(), colour);
}

} // namespace teletype
