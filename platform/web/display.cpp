// Web page display: the framebuffer on a canvas, keys and pastes from the
// page, and waits that hand the browser its event loop back (Asyncify) rather
// than spin. The page side is platform/web/display_web.js.
//
// What it does of a backend's job (platform/README.md, "Adding a backend"):
//   frame loop     display/frame_loop.cpp, 30 wakes a second; the clock is
//                  emscripten_get_now; a wait is web_sleep, asynchronous
//   presenting     the changed tiles as RGBA into the canvas's image
//   keys           the page's key events in the keyboard layer's terms
//   paste          the browser's paste event, or its clipboard, to kbd::paste
//   fit            picture::place, exported to the page by place.cpp, which
//                  display_web.js applies to the canvas in device pixels;
//                  between whole scales picture::Scaler draws the canvas's
//                  device pixels, sharp as in the windows
//   screen reader  reader.cpp hands the page what the screen says
//   failure text   over the picture in the console font, as in the window
//                  (machine/teletype.h), which the canvas keeps once the run
//                  has ended; standard output below it (web/page.js); a load
//                  or start that fails is told there too
//   window closed  the page asks first while typed answers are unsaved
#include "display/damage.h"
#include "display/display.h"
#include "display/frame_loop.h"
#include "display/picture.h"
#include "fitted.h"
#include "host/ending.h"
#include "machine/keyboard.h"
#include "machine/teletype.h"
#include "machine/vga.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" {
int web_open(uint32_t *pixels);
void web_close();
void web_blit(int x, int y, int w, int h);
// Until a key arrives or, with ms >= 0, that many milliseconds have passed.
void web_sleep(int ms);
}

namespace {

// The canvas's copy of the screen, RGBA bytes.
uint32_t pixels[vga::W * vga::H];
// Whether the program is waiting for a key with no pass to run; the page's
// tests read it, and the passes run so far.
bool waiting_key = false;

// Thirty wakes a second, as the window without a GPU: each one costs the
// browser a composited frame, and ten passes a wake look no different.
constexpr int WAKE_HZ = 30;

// The first frame paints the whole canvas.
bool repaint_all = true;

void palette_rgba(uint32_t rgba[16])
{
    for (int i = 0; i < 16; i++)
        rgba[i] = 0xFF000000u | vga::palette[i][2] << 16 | vga::palette[i][1] << 8 | vga::palette[i][0];
}

// Fitted between whole scales, the canvas's device pixels, drawn by the
// windows' rule for each axis (picture::Scaler::Axis: the VGA pixels each
// device pixel takes, and their weights) in fitted.cpp. A whole scale of 3 fills 3/4 of
// any room, so a fit is always smaller than 3 x 640 x 480.
uint32_t fitted_px[3 * vga::W * 3 * vga::H];
bool is_fitted = false;
picture::Scaler::Axis ax, ay;

// The picture's own pixels [x0, x1) x [y0, y1), shown while the canvas is
// the picture; fitted, the canvas shows the device pixels, and the picture
// is drawn whole once it is the canvas again.
picture::Rect draw_picture(const uint32_t *rgba, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; y++) {
        const uint8_t *src = vga::fb + y * vga::W;
        uint32_t *dst = pixels + y * vga::W;
        for (int x = x0; x < x1; x++)
            dst[x] = rgba[src[x] & 15];
    }
    return {x0, y0, x1, y1};
}

} // namespace

int64_t frame_loop::now_us() { return (int64_t)(emscripten_get_now() * 1000.0); }

// Copies the tiles that changed since the last frame to the canvas, a run of
// neighbouring tiles at a time. The first frame paints the whole screen on a
// canvas that is still opaque black: rows of tiles all black stay as they
// are, and the rest goes in one piece.
void frame_loop::present()
{
    if (!vga::any_dirty && !repaint_all)
        return;
    uint32_t rgba[16];
    palette_rgba(rgba);
    const bool all = repaint_all, black = rgba[0] == 0xFF000000u;
    repaint_all = false;
    picture::Rect band = {0, 0, 0, 0}; // drawn, not sent yet
    auto send = [&](const picture::Rect &r) {
        if (!r.empty())
            web_blit(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        band = {0, 0, 0, 0};
    };
    damage::changed_runs(all, [&](int x0, int y0, int x1, int y1) {
        if (all && black && fitted::all_zero(vga::fb + y0 * vga::W, (y1 - y0) * vga::W))
            return send(band);
        picture::Rect r = is_fitted ? fitted::draw(fitted_px, ax, ay, rgba, x0, y0, x1, y1) : draw_picture(rgba, x0, y0, x1, y1);
        if (!all)
            send(r);
        else if (band.empty())
            band = r;
        else if (!r.empty())
            band = {std::min(band.x0, r.x0), band.y0, std::max(band.x1, r.x1), std::max(band.y1, r.y1)};
    });
    send(band);
}

// The page's events come in while the program sleeps: none wait to be fetched.
void frame_loop::poll_events() {}

void frame_loop::wait_events(int timeout_ms)
{
    waiting_key = timeout_ms < 0;
    web_sleep(timeout_ms);
    waiting_key = false;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE long velk_web_passes() { return (long)frame_loop::passes(); }
EMSCRIPTEN_KEEPALIVE int velk_web_waiting_key() { return waiting_key; }

// The page's keyboard, in the keyboard layer's neutral terms. 1 when the key
// pastes: the page then lets the browser paste and hands over the text.
EMSCRIPTEN_KEEPALIVE int velk_web_key_down(int scan, int mods, int repeat, int base, int ch)
{
    kbd::key_down((unsigned)scan, (unsigned)mods, repeat != 0, (uint32_t)base);
    if (kbd::is_paste((unsigned)scan, (unsigned)mods, (uint32_t)base))
        return 1;
    if (ch)
        kbd::text_char((uint32_t)ch);
    return 0;
}

EMSCRIPTEN_KEEPALIVE void velk_web_key_up(int scan, int mods) { kbd::key_up((unsigned)scan, (unsigned)mods); }
EMSCRIPTEN_KEEPALIVE void velk_web_text(int ch) { kbd::text_char((uint32_t)ch); }
EMSCRIPTEN_KEEPALIVE void velk_web_blur() { kbd::release_all(); }
EMSCRIPTEN_KEEPALIVE void velk_web_paste(const char *utf8) { kbd::paste(utf8); }

// The canvas's device pixels for a screen fitted at w x h, drawn whole; none
// (0 x 0) once the canvas is the picture again.
EMSCRIPTEN_KEEPALIVE const uint32_t *velk_web_fit(int w, int h)
{
    bool was = is_fitted;
    is_fitted = w > 0 && h > 0 && w < 3 * vga::W && h < 3 * vga::H;
    uint32_t rgba[16];
    palette_rgba(rgba);
    // Before the first frame, which draws everything, there is nothing to redraw.
    if (!is_fitted) {
        if (was && !repaint_all)
            draw_picture(rgba, 0, 0, vga::W, vga::H);
        return nullptr;
    }
    if (!was || (int)ax.a.size() != w || (int)ay.a.size() != h) {
        ax.layout(w, vga::W, true);
        ay.layout(h, vga::H, true);
        if (!repaint_all)
            fitted::draw(fitted_px, ax, ay, rgba, 0, 0, vga::W, vga::H);
    }
    return fitted_px;
}

} // extern "C"

// A failure's text (host/ending.h) over the picture. The run ends at once
// after it: the page keeps the canvas as it is, and a wait for a key here,
// inside exit, could not hand the browser its event loop back. The page has
// no title of its own to change, and says itself where the file went.
static void show_failure(const std::string &text)
{
    teletype::write_notice(text);
    frame_loop::present();
}
static const ending::Shows shows = {nullptr, nullptr, show_failure};

// What the program draws, told to the page's reader region (web/reader.cpp).
void web_reader_start();

bool display_open(const char *, const char *)
{
    if (!web_open(pixels))
        return false;
    web_reader_start();
    frame_loop::start(WAKE_HZ);
    ending::shown_by(&shows);
    return true;
}

void display_close()
{
    ending::shown_by(nullptr);
    frame_loop::present();
    web_close();
}
