// The graphics kernel: state, pixels, lines and stroked text over the VGA
// framebuffer. Viewport is the whole screen, clipping on, copy mode.
#include <graphics.h>

#include "display/display.h"
#include "machine/fnv.h"
#include "machine/font.h"
#include "machine/images.h"
#include "machine/raster.h"
#include "host/system.h"
#include "machine/vga.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vga {
uint8_t fb[W * H];
uint16_t dirty[TILES_Y][TILES_X];
bool any_dirty;
uint8_t palette[16][3];
} // namespace vga

using namespace vga;

namespace {

const uint8_t *driver_image = nullptr;
bool graphics_on = false;
int result = grOk;
int color = WHITE;
int text_font = TRIPLEX_FONT, text_dir = HORIZ_DIR, text_size = 1;
int cp_x = 0, cp_y = 0;

bool driver_valid(const uint8_t *d)
{
    using namespace driver_layout;
    using le::get16;
    if (!d || std::memcmp(d, MAGIC, 4) != 0 || get16(d + AT_VERSION) != VERSION || get16(d + AT_DRIVER) != VGA ||
        get16(d + AT_MODE) != VGAHI || get16(d + AT_WIDTH) != W || get16(d + AT_HEIGHT) != H ||
        get16(d + AT_COLOURS) != COLOURS)
        return false;
    return le::get32(d + AT_HASH) == fnv1a(d, AT_HASH);
}

inline bool on_screen(int x, int y) { return (unsigned)x < (unsigned)W && (unsigned)y < (unsigned)H; }

inline void plot(int x, int y, int c)
{
    if (!on_screen(x, y))
        return;
    fb[y * W + x] = (uint8_t)c;
    mark(x, y);
}

// --- text that was drawn before ---------------------------------------------------
//
// Callers redraw the same text in the same place over and over (the banner's
// title after every noise pixel). The kernel remembers the last few text calls
// and, while everything else written since was single pixels, repairs only
// those of them that fell on the text's ink instead of stroking it again. A
// remembered text holds: every pixel of its ink has its colour, except the
// pixels in its list. Any other write of another colour over its box (a line,
// other text, too many pixels) forgets it.

struct Memo {
    bool valid = false;
    std::string text;
    int x = 0, y = 0, size = 0, dir = 0, colour = 0;
    int advance = 0;
    int bx0 = 0, by0 = 0, bx1 = -1, by1 = -1;  // inclusive on-screen box of the ink
    std::vector<uint64_t> ink;                 // one bit a pixel of the box, built when first needed
    int ink_words = 0;                         // words a row of the box
    std::vector<uint32_t> spoilt;              // pixels (y << 16 | x) in the box written with another colour
    unsigned used = 0;
};

constexpr int MEMOS = 4;
constexpr size_t SPOILT_MAX = 2048;  // past this, stroking again is the cheaper repair
Memo memos[MEMOS];
unsigned memo_clock = 0;
bool memo_on = true;

void forget_all()
{
    for (Memo &m : memos)
        m.valid = false;
}

// A write of colour c to the on-screen box x0..x1, y0..y1 by anything but a single pixel.
void forget_under(int x0, int y0, int x1, int y1, int c)
{
    for (Memo &m : memos)
        if (m.valid && m.colour != c && x0 <= m.bx1 && m.bx0 <= x1 && y0 <= m.by1 && m.by0 <= y1)
            m.valid = false;
}

// A single pixel of colour c written at (x, y), on screen.
inline void note_pixel(int x, int y, int c)
{
    for (Memo &m : memos) {
        if (!m.valid || m.colour == c || x < m.bx0 || x > m.bx1 || y < m.by0 || y > m.by1)
            continue;
        if (m.spoilt.size() == SPOILT_MAX)
            m.valid = false;
        else
            m.spoilt.push_back((uint32_t)y << 16 | (uint32_t)x);
    }
}

void build_ink(Memo &m)
{
    int w = m.bx1 - m.bx0 + 1, h = m.by1 - m.by0 + 1;
    m.ink_words = (w + 63) / 64;
    m.ink.assign((size_t)m.ink_words * h, 0);
    int x = m.x;
    for (unsigned char ch : m.text) {
        const font::Raster &g = font::raster(ch, m.size);
        for (size_t i = 0; i < g.dx.size(); i++) {
            int px = x + g.dx[i], py = m.y + g.dy[i];
            if (on_screen(px, py)) {
                int bx = px - m.bx0, by = py - m.by0;
                m.ink[(size_t)by * m.ink_words + bx / 64] |= 1ull << (bx % 64);
            }
        }
        x += g.advance;
    }
}

// Puts the ink back under the pixels written since. Remembered texts of
// different colours never overlap (drawing one forgets the other), so this
// spoils no other.
void repair(Memo &m)
{
    if (!m.spoilt.empty()) {
        if (m.ink.empty())
            build_ink(m);
        for (uint32_t p : m.spoilt) {
            int px = p & 0xFFFF, py = p >> 16;
            int bx = px - m.bx0, by = py - m.by0;
            if (m.ink[(size_t)by * m.ink_words + bx / 64] >> (bx % 64) & 1) {
                fb[py * W + px] = (uint8_t)m.colour;
                mark(px, py);
                any_dirty = true;
            }
        }
        m.spoilt.clear();
    }
    m.used = ++memo_clock;
}

Memo *find_memo(int x, int y, const char *s)
{
    for (Memo &m : memos)
        if (m.valid && m.x == x && m.y == y && m.colour == color && m.size == text_size && m.dir == text_dir &&
            std::strcmp(m.text.c_str(), s) == 0)
            return &m;
    return nullptr;
}

void remember(int x, int y, const char *s, int advance, int bx0, int by0, int bx1, int by1)
{
    // A forgotten slot, else the one used longest ago.
    Memo *slot = &memos[0];
    for (Memo &m : memos)
        if (slot->valid && (!m.valid || m.used < slot->used))
            slot = &m;
    *slot = Memo{true, s, x, y, text_size, text_dir, color, advance, bx0, by0, bx1, by1, {}, 0, {}, ++memo_clock};
}

// Draws text with its top-left at (x, y); returns the advance in pixels.
int draw_text(int x, int y, const char *s)
{
    if (!graphics_on || !font::loaded())
        return 0;
    if (Memo *m = memo_on ? find_memo(x, y, s) : nullptr) {
        repair(*m);
        return m->advance;
    }
    int start = x;
    uint8_t c = (uint8_t)color;
    const uint64_t c8 = c * 0x0101010101010101ull;
    int bx0 = W, by0 = H, bx1 = -1, by1 = -1;  // what was drawn, on screen
    for (const char *p = s; *p; p++) {
        const font::Raster &g = font::raster((uint8_t)*p, text_size);
        if (!g.dx.empty()) {
            int gx0 = x + g.x0, gx1 = x + g.x1, gy0 = y + g.y0, gy1 = y + g.y1;
            if (gx0 >= 0 && gx1 < W && gy0 >= 0 && gy1 < H) {
                // The text's top-left may be off screen while its pixels are not.
                const int32_t at = y * W + x;
                for (int32_t o : g.store8)
                    std::memcpy(fb + (at + o), &c8, 8);
                for (int32_t o : g.store4)
                    std::memcpy(fb + (at + o), &c8, 4);
                for (int32_t o : g.store2)
                    std::memcpy(fb + (at + o), &c8, 2);
                for (int32_t o : g.store1)
                    fb[at + o] = c;
                mark(gx0, gy0, gx1, gy1);
            } else {
                for (size_t i = 0; i < g.dx.size(); i++)
                    plot(x + g.dx[i], y + g.dy[i], c);
                any_dirty = true;
                gx0 = std::max(gx0, 0), gy0 = std::max(gy0, 0);
                gx1 = std::min(gx1, W - 1), gy1 = std::min(gy1, H - 1);
            }
            if (gx0 <= gx1 && gy0 <= gy1) {
                bx0 = std::min(bx0, gx0), by0 = std::min(by0, gy0);
                bx1 = std::max(bx1, gx1), by1 = std::max(by1, gy1);
            }
        }
        x += g.advance;
    }
    forget_under(bx0, by0, bx1, by1, c);
    if (memo_on)
        remember(start, y, s, x - start, bx0, by0, bx1, by1);
    return x - start;
}

} // namespace

int registerbgidriver(const void *driver)
{
    const uint8_t *d = (const uint8_t *)driver;
    if (!driver_valid(d))
        return result = grInvalidDriver;
    driver_image = d;
    std::memcpy(palette, d + driver_layout::AT_PALETTE, sizeof palette);
    return VGA;
}

int registerbgifont(const void *f)
{
    if (!font::load((const uint8_t *)f))
        return result = grInvalidFont;
    forget_all();  // the glyphs may have other shapes now
    return TRIPLEX_FONT;
}

void initgraph(short *graphdriver, short *graphmode, const char *)
{
    if (!driver_image || *graphdriver != VGA || *graphmode != VGAHI) {
        result = *graphdriver = grNotDetected;
        return;
    }
    std::memset(fb, 0, sizeof fb);
    std::memset(dirty, 0xFF, sizeof dirty);
    any_dirty = true;
    forget_all();
    if (!display_open()) {
        result = *graphdriver = grNotDetected;
        return;
    }
    graphics_on = true;
    result = grOk;
    color = WHITE;
    text_font = TRIPLEX_FONT;
    text_dir = HORIZ_DIR;
    text_size = 1;
    cp_x = cp_y = 0;
}

int graphresult()
{
    int r = result;
    result = grOk;
    return r;
}

void closegraph()
{
    if (graphics_on) {
        graphics_on = false;
        forget_all();
        display_close();
    }
    // The run's last step: a signal held back during the save ends it now.
    system_end_save();
}

void setcolor(int c) { color = c & 15; }
int getcolor() { return color; }

void putpixel(int x, int y, int c)
{
    if (graphics_on && on_screen(x, y)) {
        plot(x, y, c & 15);
        note_pixel(x, y, c & 15);
        any_dirty = true;
    }
}

int getpixel(int x, int y) { return on_screen(x, y) ? fb[y * W + x] : 0; }

void line(int x1, int y1, int x2, int y2)
{
    if (!graphics_on)
        return;
    raster_line(x1, y1, x2, y2, [](int x, int y) { plot(x, y, color); });
    forget_under(std::max(std::min(x1, x2), 0), std::max(std::min(y1, y2), 0), std::min(std::max(x1, x2), W - 1),
                 std::min(std::max(y1, y2), H - 1), color);
    any_dirty = true;
}

void clearviewport()
{
    if (!graphics_on)
        return;
    std::memset(fb, 0, sizeof fb);
    mark(0, 0, W - 1, H - 1);
    forget_all();
    cp_x = cp_y = 0;
}

void cleardevice() { clearviewport(); }

void settextstyle(int f, int direction, int charsize)
{
    if (f != TRIPLEX_FONT || !font::loaded()) {
        result = grFontNotFound;
        return;
    }
    text_font = f;
    text_dir = direction == VERT_DIR ? VERT_DIR : HORIZ_DIR;
    text_size = charsize < 1 ? 1 : charsize > 10 ? 10 : charsize;
}

void moveto(int x, int y)
{
    cp_x = x;
    cp_y = y;
}

int getx() { return cp_x; }
int gety() { return cp_y; }

void outtext(const char *s) { cp_x += draw_text(cp_x, cp_y, s); }

void outtextxy(int x, int y, const char *s) { draw_text(x, y, s); }

int textwidth(const char *s)
{
    int w = 0;
    if (font::loaded())
        for (; *s; s++)
            w += font::raster((uint8_t)*s, text_size).advance;
    return w;
}

int textheight(const char *)
{
    int num, den;
    font::scale(text_size, &num, &den);
    return (font_layout::BASELINE + 7) * num / den;
}

void vga::remember_text(bool on)
{
    memo_on = on;
    forget_all();
}
