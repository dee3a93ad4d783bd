// What the replay tests need besides running the headless program: scripts,
// screens read back from dumps, what the screen should show (drawn by the same
// kernel in this process), the banner's noise worked out on its own, the
// expected application file, and the cropped colour-index images kept as
// fixtures.
#pragma once
#include "replay_model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace replay {

constexpr int W = 640, H = 480;

// BIOS key codes: scan code high byte, character low byte.
enum : uint16_t {
    ENTER = 0x1C0D, BACKSPACE = 0x0E08, TAB = 0x0F09, ESC = 0x011B,
    CTRL_C = 0x2E03, CTRL_H = 0x2308, CTRL_J = 0x240A, CTRL_M = 0x320D, CTRL_BREAK = 0x0000,
    UP = 0x4800, DOWN = 0x5000, LEFT = 0x4B00, RIGHT = 0x4D00, HOME = 0x4700,
    F1 = 0x3B00, F10 = 0x4400,
};

// A headless script built up command by command.
struct Script {
    std::string text;
    Script &pass(long n);
    Script &key(uint16_t code);
    // One key per byte: the byte as character code, no scan code.
    Script &type(const std::string &bytes);
    Script &ahead(const std::vector<uint16_t> &codes);
    Script &dump(const std::string &name);
    Script &enters(int n); // n times Enter, no passes
    Script &hold(const std::string &path); // then waits to be ended from outside
};

struct Screen {
    std::vector<uint8_t> px = std::vector<uint8_t>(W * H, 0);
    uint8_t at(int x, int y) const { return px[y * W + x]; }
    uint8_t &at(int x, int y) { return px[y * W + x]; }
    bool operator==(const Screen &o) const { return px == o.px; }
};

// A replay: the script run in a fresh scratch directory.
struct Replay {
    int status = -1;
    std::string out, err;
    std::string dir;
    std::string app;       // VELK.APP's bytes, empty if none was written
    bool app_written = false;
    std::shared_ptr<void> holder; // the directory goes with the last copy
    Screen screen(const std::string &dump_name) const; // fails the test if missing
    bool has_dump(const std::string &dump_name) const;
};
Replay run(const Script &s);

// Drawing what the program should have drawn, with the kernel in this process
// (brought up on first use, or by graphics_up: the palette comes with it).
void graphics_up();
void text(Screen &s, int x, int y, int size, int colour, const std::string &str);
// The label of question q (0-based) and answer a at its place, field style.
void label(Screen &s, int q);
void answer(Screen &s, int q, const std::string &a);
void frame(Screen &s);

// The runtime's generator, modelled here on its own.
struct Noise {
    uint32_t s = 1;
    int next();
    struct Pixel { int x, y, colour; };
    Pixel pass(); // the x, y, colour draws of one pass, colour mapped
};
// The four title pixels (colour 8) over a black screen.
const Screen &title();
// Every glyph from 32 to 254 at size 1 in white, GLYPH_ROW a row, each in a
// cell of GLYPH_W x GLYPH_H from the top left, in code order.
constexpr int GLYPH_ROW = 19, GLYPH_W = 33, GLYPH_H = 40;
Screen glyph_sheet();
// The banner after n passes from the start: frame, noise, title on top.
// Only rows 0..100 are set.
void banner(Screen &s, long n);
// The screen a question phase shows: banner after n passes, labels of
// questions 0..shown-1, and their answers.
Screen expected(long n, int shown, const std::vector<std::string> &answers);

// The same ten lines as the console shows them when a save fails: LF line
// ends, control codes as ^X and DEL as ^?. ASCII answers only.
std::string console_lines(const std::vector<std::string> &answers);

// Differences, described for a failure message; empty when equal.
std::string diff(const Screen &got, const Screen &want, int x0 = 0, int y0 = 0, int x1 = W - 1, int y1 = H - 1);

// A rectangle of a screen kept as a fixture: "VLKC x y w h", then one line a
// row of runs "colour*count", as in the dumps.
// The closing screen's three lines lie in its first rows; below them it is black.
constexpr int CLOSING_ROWS = 120;

struct Crop {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint8_t> px;
};
Crop crop(const Screen &s, int x, int y, int w, int h);
void paste(Screen &s, const Crop &c);
bool write_crop(const std::string &path, const Crop &c);
bool read_crop(const std::string &path, Crop *c);

} // namespace replay
