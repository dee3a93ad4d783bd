// What the display shows, to tell tiles that were written from tiles that changed.
#include "damage.h"

#include <cstdint>
#include <cstring>

namespace damage {

namespace {
uint8_t shown[vga::W * vga::H];
}

bool take_tile(int tx, int ty)
{
    static_assert(vga::TILE == 16, "a tile row is two 8-byte words");
    uint64_t diff = 0;
    size_t base = (size_t)ty * vga::TILE * vga::W + tx * vga::TILE;
    for (int y = 0; y < vga::TILE; y++) {
        uint64_t a[2], b[2];
        std::memcpy(a, vga::fb + base + y * vga::W, 16);
        std::memcpy(b, shown + base + y * vga::W, 16);
        diff |= (a[0] ^ b[0]) | (a[1] ^ b[1]);
    }
    if (!diff)
        return false;
    for (int y = 0; y < vga::TILE; y++)
        std::memcpy(shown + base + y * vga::W, vga::fb + base + y * vga::W, 16);
    return true;
}

} // namespace damage
