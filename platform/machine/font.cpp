// Loads the stroke font image and rasterises its glyphs per size.
#include "machine/font.h"
#include "machine/fnv.h"
#include "machine/images.h"
#include "machine/raster.h"
#include "machine/vga.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace font {

using namespace font_layout;
using le::get16;
using le::get32;

namespace {

const uint8_t *image = nullptr;
// Indexed by size, then character; row 0 stays empty because sizes are forced into 1 to 10.
std::unique_ptr<Raster> cache[11][256];

// Nearest pixel to units * num / den, halves rounded up.
int scaled(int units, int num, int den)
{
    int twice = 2 * units * num + den;
    int q = twice / (2 * den);
    // Division truncates toward zero, so a negative inexact quotient needs one less: -2 at 3/5
    // gives -7 / 10, which is 0, then -1.
    if (twice % (2 * den) != 0 && twice < 0)
        q--;
    return q;
}

// Cuts the run of len pixels at offset o into the fewest whole stores.
void cut_run(Raster &r, int32_t o, int len)
{
    if (len >= 8) {
        int k = 0;
        for (; k + 8 <= len; k += 8)
            r.store8.push_back(o + k);
        // The last store is moved back to end with the run: 13 pixels give stores at o and o + 5.
        if (k < len)
            r.store8.push_back(o + len - 8);
    } else if (len >= 4) {
        r.store4.push_back(o);
        if (len > 4)
            r.store4.push_back(o + len - 4);
    } else if (len >= 2) {
        r.store2.push_back(o);
        if (len > 2)
            r.store2.push_back(o + len - 2);
    } else {
        r.store1.push_back(o);
    }
}

} // namespace

// A rejected image leaves the current font and its cached glyphs in place.
bool load(const uint8_t *img)
{
    if (!img || std::memcmp(img, MAGIC, 4) != 0 || get16(img + AT_VERSION) != VERSION ||
        get16(img + AT_COUNT) != GLYPHS)
        return false;
    uint32_t size = get32(img + AT_SIZE);
    // The size test comes first so that the subtraction cannot wrap below zero.
    if (size < TABLE_END || get32(img + AT_HASH) != fnv1a(img + HASHED_FROM, size - HASHED_FROM))
        return false;
    for (int c = 0; c < GLYPHS; c++) {
        // Every glyph's strokes must end inside the image.
        size_t at = get32(img + TABLE + c * ENTRY + AT_STROKES);
        if (at < TABLE_END)
            return false;
        // The end mark needs its full three bytes too. raster() walks the strokes without a bounds
        // check and relies on this loop.
        for (;; at += 3) {
            if (at + 3 > size)
                return false;
            if (img[at] == OP_END)
                break;
            if (img[at] != OP_MOVE && img[at] != OP_DRAW)
                return false;
        }
    }
    // Glyphs built from another image are stale; freeing them ends every reference raster() gave
    // out. Loading the same pointer again keeps them.
    if (image != img)
        for (auto &per_size : cache)
            for (auto &r : per_size)
                r.reset();
    image = img;
    return true;
}

bool loaded() { return image != nullptr; }

void scale(int size, int *num, int *den)
{
    static const int table[11][2] = {
        {1, 1}, {3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
        {5, 3}, {2, 1}, {8, 3}, {3, 1}, {10, 3},
    };
    if (size < 1 || size > 10)
        size = 1;
    *num = table[size][0];
    *den = table[size][1];
}

// Needs a successful load() first, as a glyph not yet cached is read through image.
const Raster &raster(uint8_t ch, int size)
{
    if (size < 1 || size > 10)
        size = 1;
    std::unique_ptr<Raster> &slot = cache[size][ch];
    if (slot)
        return *slot;

    int num, den;
    scale(size, &num, &den);
    auto r = std::make_unique<Raster>();
    const uint8_t *g = image + TABLE + ch * ENTRY;
    // The advance is cut down, not rounded: 21 units at 3/5 give 12 pixels.
    r->advance = g[AT_ADVANCE] * num / den;

    std::vector<std::pair<int, int>> px;
    int cx = 0, cy = 0;
    for (const uint8_t *s = image + get32(g + AT_STROKES); s[0] != OP_END; s += 3) {
        int x = scaled((int8_t)s[1], num, den);
        int y = scaled((int8_t)s[2], num, den);
        // A move only shifts the current point; a draw also plots the line from the previous one.
        if (s[0] == OP_DRAW)
            raster_line(cx, cy, x, y, [&](int px_, int py_) { px.push_back({py_, px_}); });
        cx = x;
        cy = y;
    }
    // Pairs hold y first, so sorting gives rows from the top, each left to right. Dropping
    // duplicates and finding runs both need that order.
    std::sort(px.begin(), px.end());
    px.erase(std::unique(px.begin(), px.end()), px.end());

    // A glyph without pixels keeps these values, so x0 > x1 marks empty bounds.
    r->x0 = r->y0 = 1 << 20;
    r->x1 = r->y1 = -(1 << 20);
    for (auto [y, x] : px) {
        r->dx.push_back(x);
        r->dy.push_back(y);
        r->x0 = std::min(r->x0, x);
        r->x1 = std::max(r->x1, x);
        r->y0 = std::min(r->y0, y);
        r->y1 = std::max(r->y1, y);
    }
    // A run grows while the row is the same and the column goes up by one.
    for (size_t i = 0; i < px.size();) {
        size_t j = i + 1;
        while (j < px.size() && px[j].first == px[i].first && px[j].second == px[j - 1].second + 1)
            j++;
        // Row 2, column 5 becomes offset 2 * 640 + 5 = 1285.
        cut_run(*r, px[i].first * vga::W + px[i].second, (int)(j - i));
        i = j;
    }
    slot = std::move(r);
    return *slot;
}

} // namespace font
