#include "fitted.h"
#include "machine/vga.h"

#include <algorithm>
#include <cstring>

namespace fitted {

namespace {

// Eight bytes at once, and two pixels at a store: the first frame fills
// most of the screen.
uint64_t load64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void fill(uint32_t *p, int n, uint32_t c)
{
    const uint64_t two = (uint64_t)c << 32 | c;
    for (; n >= 2; n -= 2, p += 2)
        std::memcpy(p, &two, sizeof two);
    if (n)
        *p = c;
}

} // namespace

picture::Rect draw(uint32_t *out_px, const picture::Scaler::Axis &ax, const picture::Scaler::Axis &ay,
                   const uint32_t rgba[16], int x0, int y0, int x1, int y1)
{
    picture::Rect r = {ax.first[x0], ay.first[y0], ax.end[x1], ay.end[y1]};
    const int w = (int)ax.a.size();
    for (int oy = r.y0; oy < r.y1; oy++) {
        const uint8_t *top = vga::fb + ay.a[oy] * vga::W, *bottom = vga::fb + ay.b[oy] * vga::W;
        const int fy = ay.f[oy];
        uint32_t *out = out_px + (size_t)oy * w;
        for (int ox = r.x0; ox < r.x1;) {
            const int xa = ax.a[ox], xb = ax.b[ox], fx = ax.f[ox];
            // A colour blended with itself is that colour: the device pixels
            // that take only columns where both rows hold it (most of them)
            // are filled with it at once.
            const uint8_t i = top[xa];
            int xe = xa;
            for (const uint64_t word = 0x0101010101010101ull * i;
                 xe + 8 <= vga::W && load64(top + xe) == word && load64(bottom + xe) == word;)
                xe += 8;
            while (xe < vga::W && top[xe] == i && bottom[xe] == i)
                xe++;
            const int oe = std::min(ax.first[xe], r.x1);
            if (oe > ox) {
                fill(out + ox, oe - ox, rgba[i & 15]);
                ox = oe;
                continue;
            }
            const uint32_t c[4] = {rgba[i & 15], rgba[top[xb] & 15], rgba[bottom[xa] & 15], rgba[bottom[xb] & 15]};
            uint32_t v = 0xFF000000u;
            for (int s = 0; s < 24; s += 8) {
                int upper = (int)(c[0] >> s & 255) * (256 - fx) + (int)(c[1] >> s & 255) * fx;
                int lower = (int)(c[2] >> s & 255) * (256 - fx) + (int)(c[3] >> s & 255) * fx;
                v |= (uint32_t)((upper * (256 - fy) + lower * fy + 32768) >> 16) << s;
            }
            out[ox++] = v;
        }
    }
    return r;
}

bool all_zero(const uint8_t *p, int n)
{
    for (int i = 0; i < n; i += 8)
        if (load64(p + i))
            return false;
    return true;
}

} // namespace fitted
