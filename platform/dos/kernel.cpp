// The graphics kernel: state, pixels, lines and stroked text over the VGA
// framebuffer. Viewport is the whole screen, clipping on, copy mode. Text
// drawn again where it was is repaired rather than stroked (text_memo.h).
#include <graphics.h>

#include "display/display.h"
#include "machine/fnv.h"
#include "machine/font.h"
#include "machine/images.h"
#include "machine/raster.h"
#include "host/ending.h"
#include "host/system.h"
#include "program/program.h"
#include "dos/text_memo.h"
#include "machine/vga.h"

#include <algorithm>
#include <cstring>

using namespace vga;

namespace {

const uint8_t *driver_image = nullptr;
bool graphics_on = false;
int result = grOk;
int color = WHITE;
int text_size = 1;  // text is triplex and horizontal: settextstyle takes no other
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

// Draws text with its top-left at (x, y); returns the advance in pixels.
int draw_text(int x, int y, const char *s)
{
    if (!graphics_on || !font::loaded())
        return 0;
    int advance;
    if (text_memo::repair(x, y, s, color, text_size, &advance))
        return advance;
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
    text_memo::stroked(start, y, s, c, text_size, x - start, bx0, by0, bx1, by1);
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
    text_memo::forget_all();  // the glyphs may have other shapes now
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
    text_memo::forget_all();
    if (!display_open(program::TITLE, program::APP_ID)) {
        result = *graphdriver = grNotDetected;
        return;
    }
    graphics_on = true;
    result = grOk;
    color = WHITE;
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
    // The run's last step: a signal held back during the save ends it now.
    bool saved = system_saving();
    system_end_save();
    if (graphics_on) {
        graphics_on = false;
        text_memo::forget_all();
        // After the closing key the program leaves graphics only once its
        // file is saved: the user is told where it is, on the screen too.
        if (saved)
            ending::saved(program::FILE_NAME);
        display_close();
    }
}

void setcolor(int c) { color = c & 15; }
int getcolor() { return color; }

void putpixel(int x, int y, int c)
{
    if (graphics_on && on_screen(x, y)) {
        plot(x, y, c & 15);
        text_memo::note_pixel(x, y, c & 15);
        any_dirty = true;
    }
}

int getpixel(int x, int y) { return on_screen(x, y) ? fb[y * W + x] : 0; }

void line(int x1, int y1, int x2, int y2)
{
    if (!graphics_on)
        return;
    raster_line(x1, y1, x2, y2, [](int x, int y) { plot(x, y, color); });
    text_memo::forget_under(std::max(std::min(x1, x2), 0), std::max(std::min(y1, y2), 0), std::min(std::max(x1, x2), W - 1),
                 std::min(std::max(y1, y2), H - 1), color);
    any_dirty = true;
}

void clearviewport()
{
    if (!graphics_on)
        return;
    std::memset(fb, 0, sizeof fb);
    mark(0, 0, W - 1, H - 1);
    text_memo::forget_all();
    cp_x = cp_y = 0;
}

void cleardevice() { clearviewport(); }

void settextstyle(int f, int direction, int charsize)
{
    if (f != TRIPLEX_FONT || !font::loaded()) {
        result = grFontNotFound;
        return;
    }
    // Only horizontal text is drawn; another direction is refused rather
    // than drawn horizontally.
    if (direction != HORIZ_DIR) {
        result = grError;
        return;
    }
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
