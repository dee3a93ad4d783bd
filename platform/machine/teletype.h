// The BIOS teletype on the graphics screen: how DOS showed standard output
// while a program's picture was up. Characters go into vga::fb cell after
// cell from the top left in the console font, over whatever is there; the
// text wraps at the screen's right edge, and past its last row the whole
// picture moves up one row of cells.
#pragma once
#include "machine/console_font.h"
#include "machine/vga.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace teletype {

constexpr int COLS = vga::W / console_font::W, ROWS = vga::H / console_font::H;
// DOS's console colour: light grey on black.
constexpr uint8_t COLOUR = 7;

// The cursor at the top left, as after a mode set.
void home();
int row();
int col();

// Code page 437 bytes: CR to the row's start, LF one row down, Backspace one
// cell back within the row, BEL nothing; any other byte draws its glyph,
// its cell's other pixels black, and moves on.
void write(const uint8_t *p, size_t n, uint8_t colour = COLOUR);

// What the console took (the UTF-8 that putch and cout wrote): each
// character back to its code page byte (? where it has none), and a line end
// as CR LF, as DOS's console writes it.
void write_console(std::string_view utf8, uint8_t colour = COLOUR);

// The console's text as a notice over a picture: from the first row of
// cells below everything drawn when it fits there whole, else from the top
// over a band of rows cleared for it, so that it covers none of the
// picture's text and none shows through it.
void write_notice(std::string_view utf8, uint8_t colour = COLOUR);

} // namespace teletype
