// The VGA driver image: mode 2, 640 x 480 in 16 colours, and the default
// palette. Registered from memory; checked by its header and hash.
#include <cstddef>
#include <cstdint>

#define DRIVER_BODY                                                         \
    'V', 'L', 'K', 'D', 1, 0, 9, 0, 2, 0, 0x80, 0x02, 0xE0, 0x01, 16, 0,    \
    0, 0, /* palette, RGB */                                                \
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA, \
    0xAA, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA, \
    0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0x55, 0xFF, 0xFF, \
    0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF

namespace {
constexpr unsigned char body[] = {DRIVER_BODY};
constexpr uint32_t fnv(const unsigned char *p, size_t n)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 16777619u;
    return h;
}
constexpr uint32_t H = fnv(body, sizeof body);
} // namespace

extern const unsigned char EGAVGA_driver[] = {
    DRIVER_BODY, (unsigned char)H, (unsigned char)(H >> 8), (unsigned char)(H >> 16), (unsigned char)(H >> 24),
};
