// The VGA driver image: mode 2, 640 x 480 in 16 colours, and the default
// palette. Registered from memory; checked by its header and hash.
#include "machine/fnv.h"
#include "machine/images.h"

#define LE16(v) (unsigned char)((v) & 0xFF), (unsigned char)((v) >> 8)
#define DRIVER_BODY                                                                                          \
    'V', 'L', 'K', 'D', LE16(driver_layout::VERSION), LE16(9), LE16(2), LE16(640), LE16(480),                 \
    LE16(driver_layout::COLOURS), 0, 0, /* palette, RGB */                                                    \
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA, \
    0xAA, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA, \
    0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0x55, 0xFF, 0xFF, \
    0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF

namespace {
constexpr unsigned char body[] = {DRIVER_BODY};
constexpr uint32_t H = fnv1a(body, sizeof body);
static_assert(sizeof body == driver_layout::AT_HASH, "the header and palette are laid out as machine/images.h says");
} // namespace

extern const unsigned char EGAVGA_driver[] = {
    DRIVER_BODY, (unsigned char)H, (unsigned char)(H >> 8), (unsigned char)(H >> 16), (unsigned char)(H >> 24),
};
