// Web page display: the framebuffer on a canvas, keys from the page, and
// waits that hand the browser its event loop back (Asyncify) rather than spin.
// The page side is platform/web/display_web.js.
#include "display.h"
#include "keyboard.h"
#include "video.h"

#include <emscripten.h>

#include <cstdint>

extern "C" {
int web_open(uint32_t *pixels);
void web_close();
void web_blit(int x, int y, int w, int h);
void web_sleep(int until_frame);
}

namespace {

// The canvas's copy of the screen, RGBA bytes.
uint32_t pixels[vga::W * vga::H];
// Animation passes let run so far; the page's tests read it.
long passes = 0;

// Passes run at a steady rate, however often the page lets us run.
constexpr double PASS_RATE = 300.0;
constexpr long MAX_BEHIND = 30; // after a stall, no burst longer than this
double start_ms = 0;
long paced = 0;

// Copies the tiles written since the last frame to the canvas, a run of
// neighbouring tiles at a time.
void present()
{
    if (!vga::any_dirty)
        return;
    uint32_t rgba[16];
    for (int i = 0; i < 16; i++)
        rgba[i] = 0xFF000000u | vga::palette[i][2] << 16 | vga::palette[i][1] << 8 | vga::palette[i][0];
    for (int ty = 0; ty < vga::TILES_Y; ty++) {
        for (int tx = 0; tx < vga::TILES_X;) {
            if (!vga::dirty[ty][tx]) {
                tx++;
                continue;
            }
            int tx0 = tx;
            while (tx < vga::TILES_X && vga::dirty[ty][tx])
                vga::dirty[ty][tx++] = false;
            int x0 = tx0 * vga::TILE, x1 = tx * vga::TILE, y0 = ty * vga::TILE;
            for (int y = y0; y < y0 + vga::TILE; y++) {
                const uint8_t *src = vga::fb + y * vga::W;
                uint32_t *dst = pixels + y * vga::W;
                for (int x = x0; x < x1; x++)
                    dst[x] = rgba[src[x] & 15];
            }
            web_blit(x0, y0, x1 - x0, vga::TILE);
        }
    }
    vga::any_dirty = false;
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE long velk_web_passes() { return passes; }

EMSCRIPTEN_KEEPALIVE void velk_web_key(int down, int scan, int mods, int ch, int repeat)
{
    (void)mods;
    (void)repeat;
    (void)scan;
    if (!down)
        return;
    // Stand-in until the keyboard layer lands.
    switch (scan) {
    case 0x0E: kbd::push(0x0E08); return;
    case 0x0F: kbd::push(0x0F09); return;
    case 0x1C: kbd::push(0x1C0D); return;
    case 0x01: kbd::push(0x011B); return;
    }
    if (ch) {
        int c = kbd::cp437_from_unicode((uint32_t)ch);
        if (c > 0)
            kbd::push((uint16_t)((scan & 0xFF) << 8 | c));
    }
}

EMSCRIPTEN_KEEPALIVE void velk_web_text(int ch)
{
    int c = kbd::cp437_from_unicode((uint32_t)ch);
    if (c > 0)
        kbd::push((uint16_t)c);
}

EMSCRIPTEN_KEEPALIVE void velk_web_blur() {}

} // extern "C"

bool display_open()
{
    if (!web_open(pixels))
        return false;
    start_ms = emscripten_get_now();
    paced = 0;
    return true;
}

void display_close()
{
    present();
    web_close();
}

void display_pace()
{
    for (;;) {
        double now = emscripten_get_now();
        long due = (long)((now - start_ms) * PASS_RATE / 1000.0);
        if (due - paced > MAX_BEHIND) {
            paced = due - MAX_BEHIND;
        }
        if (paced < due) {
            paced++;
            passes++;
            return;
        }
        present();
        web_sleep(1);
        if (kbd::count() > 0)
            return;
    }
}

void display_wait_key()
{
    present();
    while (kbd::count() == 0)
        web_sleep(0);
}
