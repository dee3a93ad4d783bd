// Text that was drawn before, repaired instead of stroked (see text_memo.h).
#include "dos/text_memo.h"
#include "machine/font.h"
#include "machine/vga.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace vga;

namespace {

struct Memo {
    bool valid = false;
    std::string text;
    int x = 0, y = 0, size = 0, colour = 0;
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
long repaired = 0;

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
            if ((unsigned)px < (unsigned)W && (unsigned)py < (unsigned)H) {
                int bx = px - m.bx0, by = py - m.by0;
                m.ink[(size_t)by * m.ink_words + bx / 64] |= 1ull << (bx % 64);
            }
        }
        x += g.advance;
    }
}

} // namespace

namespace text_memo {

void enable(bool on)
{
    memo_on = on;
    forget_all();
}

void forget_all()
{
    for (Memo &m : memos)
        m.valid = false;
}

void forget_under(int x0, int y0, int x1, int y1, int c)
{
    for (Memo &m : memos)
        if (m.valid && m.colour != c && x0 <= m.bx1 && m.bx0 <= x1 && y0 <= m.by1 && m.by0 <= y1)
            m.valid = false;
}

void note_pixel(int x, int y, int c)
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

// Remembered texts of different colours never overlap (drawing one forgets
// the other), so putting one's ink back spoils no other.
bool repair(int x, int y, const char *s, int colour, int size, int *advance)
{
    if (!memo_on)
        return false;
    for (Memo &m : memos) {
        if (!m.valid || m.x != x || m.y != y || m.colour != colour || m.size != size ||
            std::strcmp(m.text.c_str(), s) != 0)
            continue;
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
        *advance = m.advance;
        repaired++;
        return true;
    }
    return false;
}

long repairs() { return repaired; }

void stroked(int x, int y, const char *s, int colour, int size, int advance, int bx0, int by0, int bx1, int by1)
{
    forget_under(bx0, by0, bx1, by1, colour);
    if (!memo_on)
        return;
    // A forgotten slot, else the one used longest ago.
    Memo *slot = &memos[0];
    for (Memo &m : memos)
        if (slot->valid && (!m.valid || m.used < slot->used))
            slot = &m;
    *slot = Memo{true, s, x, y, size, colour, advance, bx0, by0, bx1, by1, {}, 0, {}, ++memo_clock};
}

} // namespace text_memo
