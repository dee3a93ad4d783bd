/*
 * Works out where the framebuffer goes in a window and turns its colour indices into window pixels
 * there. Scaler::layout() does the arithmetic once for a size and format: place() picks the
 * rectangle, and each axis gets tables from target pixel to VGA pixels and back. Drawing then
 * reads those tables, vga::fb and the stored colours, so layout() has to come first, and again
 * when the size, format or palette changes. One row loop serves the three pixel widths as a
 * template.
 */
#include "display/picture.h"
#include "machine/vga.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace picture {

Place place(int area_w, int area_h)
{
    area_w = std::max(area_w, 1);
    area_h = std::max(area_h, 1);
    // The largest 4:3 fit, and the dimension that binds it.
    bool height_binds = (int64_t)area_w * vga::H >= (int64_t)area_h * vga::W;
    // Rounded to nearest, in 64 bits. An area of 1000 x 700 is bound by its height: 700 * 640 /
    // 480 gives 933.
    int fit_w = height_binds ? (int)(((int64_t)area_h * vga::W * 2 + vga::H) / (2 * vga::H)) : area_w;
    int fit_h = height_binds ? area_h : (int)(((int64_t)area_w * vga::H * 2 + vga::W) / (2 * vga::W));
    fit_w = std::max(1, std::min(fit_w, area_w));
    fit_h = std::max(1, std::min(fit_h, area_h));
    int s = std::min(area_w / vga::W, area_h / vga::H);
    // The 3/4 rule without fractions: at 1000 x 700, s is 1 and 4 * 480 = 1920 is less than 3 *
    // 700 = 2100, so the 933 x 700 fit wins.
    bool integer = s >= 1 && (height_binds ? 4 * vga::H * s >= 3 * area_h : 4 * vga::W * s >= 3 * area_w);
    int w = integer ? vga::W * s : fit_w, h = integer ? vga::H * s : fit_h;
    return {(area_w - w) / 2, (area_h - h) / 2, w, h, integer ? s : 0};
}

Size opening(int area_w, int area_h)
{
    // No 3/4 rule here: 1000 x 700 opens at 640 x 480, a size at which place() then gives scale 1.
    int s = std::min(area_w / vga::W, area_h / vga::H);
    if (s >= 1)
        return {vga::W * s, vga::H * s};
    Place fit = place(area_w, area_h);
    return {fit.w, fit.h};
}

Opening opening_on(int x, int y, int w, int h, int left, int right, int top, int bottom, Size units, Size pixels)
{
    int room_w = std::max(1, w - left - right), room_h = std::max(1, h - top - bottom);
    Size open = opening((int)((int64_t)room_w * pixels.w / units.w), (int)((int64_t)room_h * pixels.h / units.h));
    // Back to units, rounded up so the window never has fewer pixels than the picture needs. With
    // 3 pixels to 2 units, 1280 pixels become 854 units.
    int ow = (open.w * units.w + pixels.w - 1) / pixels.w, oh = (open.h * units.h + pixels.h - 1) / pixels.h;
    // The frame's own size cancels out of the centring, so x and y are the corner of the frame,
    // not of the client area.
    return {x + (room_w - ow) / 2, y + (room_h - oh) / 2, ow, oh, std::min(ow, vga::W / 4), std::min(oh, vga::H / 4)};
}

int prescale(int n, int vga_n)
{
    if (n <= vga_n)
        return 1;
    if (n % vga_n == 0)
        return n / vga_n;
    double s = (double)n / vga_n;
    // The band is s / k wide and must be narrower than s - 1, hence k above s / (s - 1). For 960
    // from 640, s is 1.5 and k is 4.
    return std::max((int)std::ceil(s), (int)std::floor(s / (s - 1)) + 1);
}

bool Format::from_masks(int bytes, uint32_t red, uint32_t green, uint32_t blue, Format *out)
{
    Format f;
    f.bytes = bytes;
    uint32_t masks[3] = {red, green, blue};
    uint64_t room = bytes >= 4 ? 0xFFFFFFFFull : (1ull << (8 * bytes)) - 1;
    for (int c = 0; c < 3; c++) {
        uint32_t m = masks[c];
        // Zero must be turned away before __builtin_ctz, which is undefined for it.
        if (m == 0 || m > room)
            return false;
        int shift = __builtin_ctz(m), bits = __builtin_popcount(m);
        // One run of bits, at most 16 of them.
        if (bits > 16 || ((uint64_t)m >> shift) != (1ull << bits) - 1)
            return false;
        f.shift[c] = shift;
        f.bits[c] = bits;
    }
    f.blends = true;
    // Taken from the palette as it is now; a later palette change needs a new Format.
    for (int i = 0; i < 16; i++)
        f.vga[i] = f.rgb(vga::palette[i][0], vga::palette[i][1], vga::palette[i][2]);
    *out = f;
    return true;
}

uint32_t Format::rgb(int r, int g, int b) const
{
    int v[3] = {r, g, b};
    uint32_t p = 0;
    for (int c = 0; c < 3; c++) {
        uint32_t top = (1u << bits[c]) - 1;
        // Rounds to nearest: 170 in a 5-bit field is (170 * 31 + 127) / 255 = 21.
        p |= (uint32_t)((v[c] * top + 127) / 255) << shift[c];
    }
    return p;
}

void Scaler::Axis::layout(int n, int vga_n, bool smooth)
{
    a.assign(n, 0);
    b.assign(n, 0);
    f.assign(n, 0);
    int k = prescale(n, vga_n);
    bool exact = n % vga_n == 0;
    for (int o = 0; o < n; o++) {
        if (exact || !smooth) {
            // The VGA pixel under the target pixel's centre. The weight stays 0, so rows() never
            // calls rgb() for a format that cannot blend.
            a[o] = b[o] = std::min(vga_n - 1, (int)(((int64_t)o * 2 + 1) * vga_n / (2 * (int64_t)n)));
            continue;
        }
        // Position among the prescaled pixels, k to each VGA pixel. For 960 from 640 (k = 4),
        // target 1 lands on 3.5, between VGA pixels 0 and 1, and gets weight 128; targets 0 and 2
        // are pure.
        double p = (o + 0.5) * vga_n * k / n - 0.5;
        p = std::max(0.0, std::min(p, (double)(vga_n * k - 1)));
        int i0 = (int)std::floor(p), i1 = std::min(i0 + 1, vga_n * k - 1);
        a[o] = i0 / k;
        b[o] = i1 / k;
        f[o] = a[o] == b[o] ? 0 : (int)std::lround((p - i0) * 256);
        // Keeps a equal to b whenever the weight is 0, and the weight below 256, so a pixel
        // showing one VGA pixel is not listed under its neighbour too.
        if (f[o] == 0)
            b[o] = a[o];
        else if (f[o] == 256)
            a[o] = b[o], f[o] = 0;
    }
    first.assign(vga_n + 1, n);
    end.assign(vga_n + 1, n);
    // One forward walk is enough because a and b never decrease. In the 960 example VGA pixel 1
    // shows in targets [1, 3), the blended one included.
    for (int v = 0, o = 0; v <= vga_n; v++) {
        while (o < n && b[o] < v)
            o++;
        first[v] = o;
    }
    for (int v = 0, o = 0; v <= vga_n; v++) {
        while (o < n && a[o] < v)
            o++;
        end[v] = o;
    }
}

void Scaler::layout(int w, int h, const Format &f)
{
    format_ = f;
    w_ = w;
    h_ = h;
    place_ = place(w, h);
    ax_.layout(place_.w, vga::W, f.blends);
    ay_.layout(place_.h, vga::H, f.blends);
    std::memcpy(rgb_, vga::palette, sizeof rgb_);
}

template <typename Pixel>
void Scaler::rows(const Target &t, const Rect &r) const
{
    const int px = place_.x, py = place_.y;
    for (int oy = r.y0; oy < r.y1; oy++) {
        // The row's pixels from column t.x0 on; ox is at row[dx + ox].
        Pixel *row = (Pixel *)(t.pixels + (size_t)(py + oy - t.y0) * t.pitch);
        // Not for the first row of the rectangle: the one above it was not drawn by this call and
        // may lie outside the target.
        const int dx = px - t.x0;
        // A row that takes the same VGA rows as the one above is a copy.
        if (oy > r.y0 && ay_.a[oy] == ay_.a[oy - 1] && ay_.b[oy] == ay_.b[oy - 1] && ay_.f[oy] == ay_.f[oy - 1]) {
            std::memcpy(row + dx + r.x0, (const uint8_t *)(row + dx + r.x0) - t.pitch,
                        (size_t)(r.x1 - r.x0) * sizeof(Pixel));
            continue;
        }
        const uint8_t *top = vga::fb + ay_.a[oy] * vga::W, *bottom = vga::fb + ay_.b[oy] * vga::W;
        if (const int s = place_.scale) {
            // Blocks: each VGA pixel s target pixels of its colour.
            for (int ox = r.x0; ox < r.x1;) {
                int x = ox / s, end = std::min(r.x1, (x + 1) * s);
                Pixel c = (Pixel)format_.vga[top[x] & 15];
                for (; ox < end; ox++)
                    row[dx + ox] = c;
            }
            continue;
        }
        int fy = ay_.f[oy];
        for (int ox = r.x0; ox < r.x1; ox++) {
            int xa = ax_.a[ox], xb = ax_.b[ox], fx = ax_.f[ox];
            int c00 = top[xa] & 15;
            // No weight either way means the top left pixel alone, ready in the table.
            if ((fx | fy) == 0) {
                row[dx + ox] = (Pixel)format_.vga[c00];
                continue;
            }
            int c01 = top[xb] & 15, c10 = bottom[xa] & 15, c11 = bottom[xb] & 15;
            if (c00 == c01 && c00 == c10 && c00 == c11) {
                row[dx + ox] = (Pixel)format_.vga[c00];
                continue;
            }
            int v[3];
            for (int c = 0; c < 3; c++) {
                int upper = rgb_[c00][c] * (256 - fx) + rgb_[c01][c] * fx;
                int lower = rgb_[c10][c] * (256 - fx) + rgb_[c11][c] * fx;
                // The weights multiply to 65536 in total, so adding 32768 before the shift rounds
                // to nearest and the result stays within 0 to 255.
                v[c] = (upper * (256 - fy) + lower * fy + 32768) >> 16;
            }
            row[dx + ox] = (Pixel)format_.rgb(v[0], v[1], v[2]);
        }
    }
}

Rect Scaler::span(int x0, int y0, int x1, int y1) const
{
    // The size is not checked here as in draw(), so layout() must have filled the tables. Scaled
    // down, a VGA pixel may show nowhere and the rectangle is empty.
    Rect r = {ax_.first[x0], ay_.first[y0], ax_.end[x1], ay_.end[y1]};
    if (r.empty())
        return {0, 0, 0, 0};
    return {place_.x + r.x0, place_.y + r.y0, place_.x + r.x1, place_.y + r.y1};
}

Rect Scaler::draw(const Target &t, int x0, int y0, int x1, int y1) const
{
    // The tables fit one size only; after a resize nothing is drawn until layout() runs again. A
    // strip passes the whole window's w and h.
    if (t.w != w_ || t.h != h_)
        return {0, 0, 0, 0};
    Rect r = {ax_.first[x0], ay_.first[y0], ax_.end[x1], ay_.end[y1]};
    if (r.empty())
        return {0, 0, 0, 0};
    switch (format_.bytes) {
    case 1:
        rows<uint8_t>(t, r);
        break;
    case 2:
        rows<uint16_t>(t, r);
        break;
    default:
        rows<uint32_t>(t, r);
        break;
    }
    return {place_.x + r.x0, place_.y + r.y0, place_.x + r.x1, place_.y + r.y1};
}

Rect Scaler::draw_all(const Target &t) const
{
    if (t.w != w_ || t.h != h_)
        return {0, 0, 0, 0};
    // Black around the picture, which is then drawn over the rest.
    const Place &p = place_;
    // The argument's type selects the pixel width. Rows start at t.pixels whatever t.x0 and t.y0
    // are, so the target must hold the whole window.
    auto fill = [&](auto black) {
        using Pixel = decltype(black);
        for (int y = 0; y < t.h; y++) {
            Pixel *row = (Pixel *)(t.pixels + (size_t)y * t.pitch);
            if (y < p.y || y >= p.y + p.h) {
                std::fill_n(row, t.w, black);
                continue;
            }
            std::fill_n(row, p.x, black);
            // The right bar takes the odd pixel: 933 in 1000 leaves 33 on the left and 34 here.
            std::fill_n(row + p.x + p.w, t.w - p.x - p.w, black);
        }
    };
    if (format_.bytes == 1)
        fill((uint8_t)format_.vga[0]);
    else if (format_.bytes == 2)
        fill((uint16_t)format_.vga[0]);
    else
        fill((uint32_t)format_.vga[0]);
    draw(t, 0, 0, vga::W, vga::H);
    return {0, 0, t.w, t.h};
}

} // namespace picture
