// What the display shows, to tell pixels that were written from pixels that changed.
#include "display/damage.h"

#include <cstdint>
#include <cstring>

namespace damage {

namespace {
uint8_t shown[vga::W * vga::H];
}

bool take_tile(int tx, int ty, uint16_t rows, Box *changed)
{
    static_assert(vga::TILE == 16, "a tile row is two 8-byte words");
    size_t base = (size_t)ty * vga::TILE * vga::W + tx * vga::TILE;
    // Which rows differ, and in which bytes of either half of a row.
    uint64_t lo = 0, hi = 0;
    unsigned differ = 0;
    for (unsigned left = rows; left; left &= left - 1) {
        int y = __builtin_ctz(left);
        uint64_t a[2], b[2];
        std::memcpy(a, vga::fb + base + y * vga::W, 16);
        std::memcpy(b, shown + base + y * vga::W, 16);
        uint64_t d0 = a[0] ^ b[0], d1 = a[1] ^ b[1];
        if (d0 | d1) {
            differ |= 1u << y;
            lo |= d0;
            hi |= d1;
        }
    }
    if (!differ)
        return false;
    for (unsigned left = differ; left; left &= left - 1) {
        int y = __builtin_ctz(left);
        std::memcpy(shown + base + y * vga::W, vga::fb + base + y * vga::W, 16);
    }
    // Pixels are bytes in memory order: on a little-endian machine the first
    // pixel of a word is its lowest byte.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel order within a word");
    int x0 = lo ? __builtin_ctzll(lo) / 8 : 8 + __builtin_ctzll(hi) / 8;
    int x1 = hi ? 16 - __builtin_clzll(hi) / 8 : 8 - __builtin_clzll(lo) / 8;
    int first = __builtin_ctz(differ), last = 31 - __builtin_clz(differ);
    *changed = {tx * vga::TILE + x0, ty * vga::TILE + first, tx * vga::TILE + x1, ty * vga::TILE + last + 1};
    return true;
}

void take_all()
{
    std::memcpy(shown, vga::fb, sizeof shown);
    std::memset(vga::dirty, 0, sizeof vga::dirty);
    vga::any_dirty = false;
}

} // namespace damage
