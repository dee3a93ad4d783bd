// Linux numbered the keys of its input layer after the PC's own scan codes:
// the main block, the keypad and F1..F12 (codes 1 to 88) are the set 1 make
// codes, so only the keys the PC prefixes with E0 need a table.
#include "evdev/scan.h"

unsigned evdev_keys_scan(unsigned code)
{
    if ((code >= 1 && code <= 83) || (code >= 86 && code <= 88))
        return code;
    static const struct { unsigned short code, scan; } grey[] = {
        {89, 0x73},    {96, 0xE01C},  {97, 0xE01D},  {98, 0xE035},  {99, 0xE037},  {100, 0xE038},
        {102, 0xE047}, {103, 0xE048}, {104, 0xE049}, {105, 0xE04B}, {106, 0xE04D}, {107, 0xE04F},
        {108, 0xE050}, {109, 0xE051}, {110, 0xE052}, {111, 0xE053}, {119, 0xE046}, {121, 0x7E},
        {124, 0x7D},   {125, 0xE05B}, {126, 0xE05C}, {127, 0xE05D},
    };
    for (const auto &g : grey)
        if (g.code == code)
            return g.scan;
    return 0;
}
