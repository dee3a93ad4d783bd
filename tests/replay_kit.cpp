/*
 * Turns scripts into text for the headless program, runs them, and reads the dumps back as screens
 * to hold against pictures drawn here. Expected text goes through the kernel's framebuffer, which
 * text() clears and then copies from, while frame and noise are set straight into the Screen.
 * expected() lays banner, labels and answers over one another in that order, and diff() reports
 * where a dump departs from them. Crops carry parts of such screens to and from disk.
 */
#include "replay_kit.h"

#include <graphics.h>

#include "headless/dump.h"
#include "run.h"
#include "machine/vga.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace replay {

// ---- scripts

Script &Script::hold(const std::string &path)
{
    text += "hold " + path + "\n";
    return *this;
}

Script &Script::pass(long n)
{
    text += "pass " + std::to_string(n) + "\n";
    return *this;
}

Script &Script::key(uint16_t code)
{
    char b[32];
    std::snprintf(b, sizeof b, "key 0x%04X\n", code);
    text += b;
    return *this;
}

Script &Script::type(const std::string &bytes)
{
    // Unsigned, so that byte 0x82 becomes key 0x0082 and is not sign-extended to 0xFF82.
    for (unsigned char c : bytes)
        key(c);
    return *this;
}

Script &Script::ahead(const std::vector<uint16_t> &codes)
{
    // One command carries all the codes, so they are queued together; type() gives each key a
    // command of its own.
    text += "ahead";
    for (uint16_t c : codes) {
        char b[16];
        std::snprintf(b, sizeof b, " 0x%04X", c);
        text += b;
    }
    text += "\n";
    return *this;
}

Script &Script::dump(const std::string &name)
{
    text += "dump " + name + "\n";
    return *this;
}

Script &Script::enters(int n)
{
    for (int i = 0; i < n; i++)
        key(ENTER);
    return *this;
}

// ---- replays

Replay run(const Script &s)
{
    auto scratch = std::make_shared<testing_support::ScratchDir>();
    testing_support::Run r = testing_support::run_headless(s.text, *scratch);
    Replay out;
    out.status = r.status;
    out.out = r.out;
    out.err = r.err;
    out.dir = scratch->path();
    // Dumps are read only when screen() is called, so the scratch directory has to outlive this
    // function.
    out.holder = scratch;
    // Kept apart from the bytes, so that an empty file can be told from none.
    out.app_written = std::filesystem::exists(*scratch + "/VELK.APP");
    if (out.app_written)
        out.app = testing_support::read_file(*scratch + "/VELK.APP");
    return out;
}

bool Replay::has_dump(const std::string &name) const
{
    return std::filesystem::exists(dir + "/" + name + ".idx");
}

Screen Replay::screen(const std::string &name) const
{
    Screen s;
    // EXPECT lets the test run on after a failure, with the screen holding whatever was read.
    EXPECT_TRUE(read_idx(dir + "/" + name + ".idx", s.px.data()))
        << "no readable dump " << name << " (status " << status << ", stderr: " << err << ")";
    return s;
}

// ---- the kernel in this process

void graphics_up()
{
    static bool up = false;
    if (up)
        return;
    short driver = VGA, mode = VGAHI;
    // Driver and font must be registered before initgraph, which then finds them in memory; a
    // negative result means a refusal.
    if (registerbgidriver(EGAVGA_driver) < 0 || registerbgifont(triplex_font) < 0)
        std::abort();
    initgraph(&driver, &mode, "");
    if (graphresult() != 0)
        std::abort();
    up = true;
}

void text(Screen &s, int x, int y, int size, int colour, const std::string &str)
{
    graphics_up();
    cleardevice();
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, size);
    setcolor(15);
    outtextxy(x, y, str.c_str());
    // The white drawing serves as a mask: lit pixels take the colour asked for and the rest of s
    // stays, so calls can be layered.
    for (int i = 0; i < W * H; i++)
        if (vga::fb[i])
            s.px[i] = (uint8_t)colour;
}

void label(Screen &s, int q) { text(s, questions[q].x, questions[q].y, 1, 15, questions[q].label); }

void answer(Screen &s, int q, const std::string &a) { text(s, questions[q].inx, questions[q].iny, 1, 15, a); }

void frame(Screen &s)
{
    for (int x = 1; x <= 639; x++)
        s.at(x, 1) = s.at(x, 100) = 4;
    for (int y = 1; y <= 100; y++)
        s.at(1, y) = s.at(639, y) = 4;
}

// ---- the noise

int Noise::next()
{
    // Wraps modulo 2^32 by the unsigned type. From s = 1 the state becomes 22695478, whose bits 16
    // to 30 give 346.
    s = s * 22695477u + 1u;
    return (int)(s >> 16 & 0x7FFF);
}

Noise::Pixel Noise::pass()
{
    static const int map[5] = {0, 15, 7, 8, 0};
    Pixel p;
    // The three draws must stay in this order, as each moves the generator on. The first, 346,
    // gives x = 347. x runs from 1 to 640, one past the last column.
    p.x = 1 + next() % 640;
    p.y = 1 + next() % 100;
    p.colour = map[next() % 5];
    return p;
}

const Screen &title()
{
    // Drawn once and kept, since banner() looks at it for each pixel.
    static Screen t = [] {
        Screen s;
        text(s, 115, 15, 4, 8, "Velvet Eclipse Lancer Knights");
        text(s, 150, 45, 4, 8, "Application Generator");
        return s;
    }();
    return t;
}

Screen glyph_sheet()
{
    Screen s;
    for (int code = 32; code <= 254; code++) {
        // 'A' (65) has i = 33, so column 14 of row 1, at (462, 40).
        int i = code - 32;
        text(s, i % GLYPH_ROW * GLYPH_W, i / GLYPH_ROW * GLYPH_H, 1, 15, std::string(1, (char)code));
    }
    return s;
}

void banner(Screen &s, long n)
{
    for (int y = 0; y <= 100; y++)
        for (int x = 0; x < W; x++)
            s.at(x, y) = 0;
    frame(s);
    Noise g;
    for (long i = 0; i < n; i++) {
        Noise::Pixel p = g.pass();
        // A pass with x = 640 has used up its draws but sets nothing; at() would otherwise land on
        // column 0 of the next row.
        if (p.x < W)
            s.at(p.x, p.y) = (uint8_t)p.colour;
    }
    // With no pass run there is no title yet, only the frame. Otherwise it goes on last, so no
    // noise shows through it.
    if (n > 0)
        for (int i = 0; i < W * 101; i++)
            if (title().px[i])
                s.px[i] = title().px[i];
}

Screen expected(long n, int shown, const std::vector<std::string> &answers)
{
    Screen s;
    banner(s, n);
    for (int q = 0; q < shown; q++)
        label(s, q);
    for (size_t q = 0; q < answers.size(); q++)
        answer(s, (int)q, answers[q]);
    return s;
}

std::string console_lines(const std::vector<std::string> &answers)
{
    std::string s;
    for (int i = 0; i < 10; i++) {
        s += file_labels[i];
        size_t q = file_question[i];
        for (unsigned char c : q < answers.size() ? answers[q] : std::string()) {
            if (c >= 128)
                ADD_FAILURE() << "console_lines takes ASCII answers only";
            // Code 3 gives ^C (3 + 64 = 67), and 127 gives ^?.
            if (c < 32 || c == 127)
                s += std::string("^") + (char)(c == 127 ? '?' : c + 64);
            else
                s += (char)c;
        }
        s += "\n";
    }
    return s;
}

std::string diff(const Screen &got, const Screen &want, int x0, int y0, int x1, int y1)
{
    long n = 0;
    // The box starts inside out, so the first differing pixel sets all four sides.
    int bx0 = W, by0 = H, bx1 = -1, by1 = -1;
    std::ostringstream first;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (got.at(x, y) != want.at(x, y)) {
                if (n < 8)
                    first << " (" << x << "," << y << ")=" << int(got.at(x, y)) << " want " << int(want.at(x, y));
                n++;
                bx0 = std::min(bx0, x), by0 = std::min(by0, y);
                bx1 = std::max(bx1, x), by1 = std::max(by1, y);
            }
    if (!n)
        return "";
    std::ostringstream o;
    o << n << " pixels differ within (" << bx0 << "," << by0 << ")-(" << bx1 << "," << by1 << "):" << first.str();
    return o.str();
}

// ---- fixtures

Crop crop(const Screen &s, int x, int y, int w, int h)
{
    Crop c{x, y, w, h, {}};
    // Nothing is clipped: the rectangle must lie within the screen.
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            c.px.push_back(s.at(x + i, y + j));
    return c;
}

void paste(Screen &s, const Crop &c)
{
    // Black pixels are copied too, unlike in text(), so the whole rectangle is replaced.
    for (int j = 0; j < c.h; j++)
        for (int i = 0; i < c.w; i++)
            s.at(c.x + i, c.y + j) = c.px[j * c.w + i];
}

bool write_crop(const std::string &path, const Crop &c)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "VLKC " << c.x << ' ' << c.y << ' ' << c.w << ' ' << c.h << '\n';
    write_runs(out, c.px.data(), c.w, c.h);
    // Closed before the check, so that a failure while flushing counts as well.
    out.close();
    return bool(out);
}

bool read_crop(const std::string &path, Crop *c)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    // The rectangle is checked before its size is used to allocate, so an accepted crop can be
    // pasted without leaving the screen.
    if (!(in >> magic >> c->x >> c->y >> c->w >> c->h) || magic != "VLKC" || c->x < 0 || c->y < 0 ||
        c->w < 1 || c->h < 1 || c->x + c->w > W || c->y + c->h > H)
        return false;
    c->px.assign((size_t)c->w * c->h, 0);
    std::string rest;
    // Takes the rest of the header line, so that read_runs starts at the first row.
    std::getline(in, rest);
    return read_runs(in, c->px.data(), c->w, c->h);
}

} // namespace replay
