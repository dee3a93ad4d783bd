// The graphics kernel: state, pixels, lines and stroked text over the VGA
// framebuffer. Viewport is the whole screen, clipping on, copy mode.
#include <graphics.h>

#include "display/display.h"
#include "machine/fnv.h"
#include "machine/font.h"
#include "machine/raster.h"
#include "dos/system.h"
#include "machine/vga.h"

#include <cstring>

namespace vga {
uint8_t fb[W * H];
bool dirty[TILES_Y][TILES_X];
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

// Driver image: "VLKD", u16 version 1, u16 driver 9, u16 mode 2, u16 width,
// u16 height, u16 colours, then 16 RGB triples, then the FNV-1a hash of all
// bytes before it.
constexpr int DRIVER_SIZE = 18 + 48 + 4;

uint32_t u16(const uint8_t *p) { return p[0] | p[1] << 8; }

bool driver_valid(const uint8_t *d)
{
    if (!d || std::memcmp(d, "VLKD", 4) != 0 || u16(d + 4) != 1 || u16(d + 6) != VGA ||
        u16(d + 8) != VGAHI || u16(d + 10) != W || u16(d + 12) != H || u16(d + 14) != 16)
        return false;
    const uint8_t *h = d + DRIVER_SIZE - 4;
    return (h[0] | h[1] << 8 | h[2] << 16 | (uint32_t)h[3] << 24) == fnv1a(d, DRIVER_SIZE - 4);
}

inline bool on_screen(int x, int y) { return (unsigned)x < (unsigned)W && (unsigned)y < (unsigned)H; }

inline void plot(int x, int y, int c)
{
    if (!on_screen(x, y))
        return;
    fb[y * W + x] = (uint8_t)c;
    dirty[y / TILE][x / TILE] = true;
}

// Draws text with its top-left at (x, y); returns the advance in pixels.
int draw_text(int x, int y, const char *s)
{
    if (!graphics_on || !font::loaded())
        return 0;
    int start = x;
    uint8_t c = (uint8_t)color;
    const uint64_t c8 = c * 0x0101010101010101ull;
    for (; *s; s++) {
        const font::Raster &g = font::raster((uint8_t)*s, text_size);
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
            }
        }
        x += g.advance;
    }
    return x - start;
}

} // namespace

int registerbgidriver(const void *driver)
{
    const uint8_t *d = (const uint8_t *)driver;
    if (!driver_valid(d))
        return result = grInvalidDriver;
    driver_image = d;
    std::memcpy(palette, d + 18, sizeof palette);
    return VGA;
}

int registerbgifont(const void *f)
{
    if (!font::load((const uint8_t *)f))
        return result = grInvalidFont;
    return TRIPLEX_FONT;
}

void initgraph(short *graphdriver, short *graphmode, const char *)
{
    if (!driver_image || *graphdriver != VGA || *graphmode != VGAHI) {
        result = *graphdriver = grNotDetected;
        return;
    }
    std::memset(fb, 0, sizeof fb);
    std::memset(dirty, 1, sizeof dirty);
    any_dirty = true;
    system_trap_signals();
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
    if (!graphics_on)
        return;
    graphics_on = false;
    display_close();
}

void setcolor(int c) { color = c & 15; }
int getcolor() { return color; }

void putpixel(int x, int y, int c)
{
    if (graphics_on && on_screen(x, y)) {
        plot(x, y, c & 15);
        any_dirty = true;
    }
}

int getpixel(int x, int y) { return on_screen(x, y) ? fb[y * W + x] : 0; }

void line(int x1, int y1, int x2, int y2)
{
    if (!graphics_on)
        return;
    raster_line(x1, y1, x2, y2, [](int x, int y) { plot(x, y, color); });
    any_dirty = true;
}

void clearviewport()
{
    if (!graphics_on)
        return;
    std::memset(fb, 0, sizeof fb);
    mark(0, 0, W - 1, H - 1);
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
    return (font::BASELINE + 7) * num / den;
}
