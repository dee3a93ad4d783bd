// The BIOS key queue, and the windowing system's keys to BIOS key codes.
#include "machine/keyboard.h"
#include "machine/cp437.h"

#include <deque>

namespace kbd {

namespace {

std::deque<uint16_t> queue;

constexpr unsigned E0 = 0xE000;
constexpr unsigned ALTS = MOD_ALT | MOD_RALT | MOD_ALTGR;

// Every key's BIOS codes, laid out as the BIOS keeps them: alone, with Shift,
// with Ctrl, with Alt; NO where the BIOS gives that state none. The main
// block's characters are a US keyboard's, the keypad's rows are read with
// Num Lock off, and the grey cursor keys give the keypad's codes without its
// digits, with Alt codes of their own. Keys not here have no code at all
// (the modifiers among them).
constexpr uint16_t NO = 0xFFFF; // no BIOS code is
struct Key {
    uint16_t scan;
    uint16_t normal, shift, ctrl, alt;
};
const Key keys[] = {
    {0x01, 0x011B, 0x011B, 0x011B, 0x0100},          // Esc
    {0x02, 0x0231, 0x0221,     NO, 0x7800},          // 1 !
    {0x03, 0x0332, 0x0340, 0x0300, 0x7900},          // 2 @
    {0x04, 0x0433, 0x0423,     NO, 0x7A00},          // 3 #
    {0x05, 0x0534, 0x0524,     NO, 0x7B00},          // 4 $
    {0x06, 0x0635, 0x0625,     NO, 0x7C00},          // 5 %
    {0x07, 0x0736, 0x075E, 0x071E, 0x7D00},          // 6 ^
    {0x08, 0x0837, 0x0826,     NO, 0x7E00},          // 7 &
    {0x09, 0x0938, 0x092A,     NO, 0x7F00},          // 8 *
    {0x0A, 0x0A39, 0x0A28,     NO, 0x8000},          // 9 (
    {0x0B, 0x0B30, 0x0B29,     NO, 0x8100},          // 0 )
    {0x0C, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},          // - _
    {0x0D, 0x0D3D, 0x0D2B,     NO, 0x8300},          // = +
    {0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},          // Backspace
    {0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500},          // Tab
    {0x10, 0x1071, 0x1051, 0x1011, 0x1000},          // Q
    {0x11, 0x1177, 0x1157, 0x1117, 0x1100},          // W
    {0x12, 0x1265, 0x1245, 0x1205, 0x1200},          // E
    {0x13, 0x1372, 0x1352, 0x1312, 0x1300},          // R
    {0x14, 0x1474, 0x1454, 0x1414, 0x1400},          // T
    {0x15, 0x1579, 0x1559, 0x1519, 0x1500},          // Y
    {0x16, 0x1675, 0x1655, 0x1615, 0x1600},          // U
    {0x17, 0x1769, 0x1749, 0x1709, 0x1700},          // I
    {0x18, 0x186F, 0x184F, 0x180F, 0x1800},          // O
    {0x19, 0x1970, 0x1950, 0x1910, 0x1900},          // P
    {0x1A, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},          // [ {
    {0x1B, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},          // ] }
    {0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},          // Enter
    {0x1E, 0x1E61, 0x1E41, 0x1E01, 0x1E00},          // A
    {0x1F, 0x1F73, 0x1F53, 0x1F13, 0x1F00},          // S
    {0x20, 0x2064, 0x2044, 0x2004, 0x2000},          // D
    {0x21, 0x2166, 0x2146, 0x2106, 0x2100},          // F
    {0x22, 0x2267, 0x2247, 0x2207, 0x2200},          // G
    {0x23, 0x2368, 0x2348, 0x2308, 0x2300},          // H
    {0x24, 0x246A, 0x244A, 0x240A, 0x2400},          // J
    {0x25, 0x256B, 0x254B, 0x250B, 0x2500},          // K
    {0x26, 0x266C, 0x264C, 0x260C, 0x2600},          // L
    {0x27, 0x273B, 0x273A,     NO, 0x2700},          // ; :
    {0x28, 0x2827, 0x2822,     NO, 0x2800},          // ' "
    {0x29, 0x2960, 0x297E,     NO, 0x2900},          // ` ~
    {0x2B, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},          // \ |
    {0x2C, 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},          // Z
    {0x2D, 0x2D78, 0x2D58, 0x2D18, 0x2D00},          // X
    {0x2E, 0x2E63, 0x2E43, 0x2E03, 0x2E00},          // C
    {0x2F, 0x2F76, 0x2F56, 0x2F16, 0x2F00},          // V
    {0x30, 0x3062, 0x3042, 0x3002, 0x3000},          // B
    {0x31, 0x316E, 0x314E, 0x310E, 0x3100},          // N
    {0x32, 0x326D, 0x324D, 0x320D, 0x3200},          // M
    {0x33, 0x332C, 0x333C,     NO, 0x3300},          // , <
    {0x34, 0x342E, 0x343E,     NO, 0x3400},          // . >
    {0x35, 0x352F, 0x353F,     NO, 0x3500},          // / ?
    {0x37, 0x372A, 0x372A, 0x9600, 0x3700},          // keypad *
    {0x39, 0x3920, 0x3920, 0x3920, 0x3920},          // Space
    {0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800},          // F1
    {0x3C, 0x3C00, 0x5500, 0x5F00, 0x6900},          // F2
    {0x3D, 0x3D00, 0x5600, 0x6000, 0x6A00},          // F3
    {0x3E, 0x3E00, 0x5700, 0x6100, 0x6B00},          // F4
    {0x3F, 0x3F00, 0x5800, 0x6200, 0x6C00},          // F5
    {0x40, 0x4000, 0x5900, 0x6300, 0x6D00},          // F6
    {0x41, 0x4100, 0x5A00, 0x6400, 0x6E00},          // F7
    {0x42, 0x4200, 0x5B00, 0x6500, 0x6F00},          // F8
    {0x43, 0x4300, 0x5C00, 0x6600, 0x7000},          // F9
    {0x44, 0x4400, 0x5D00, 0x6700, 0x7100},          // F10
    {0x46,     NO,     NO, 0x0000,     NO},          // Scroll Lock: Ctrl+Break, as on the first PC keyboard
    {0x47, 0x4700, 0x4737, 0x7700,     NO},          // keypad 7 Home
    {0x48, 0x4800, 0x4838, 0x8D00,     NO},          // keypad 8 Up
    {0x49, 0x4900, 0x4939, 0x8400,     NO},          // keypad 9 PgUp
    {0x4A, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},          // keypad -
    {0x4B, 0x4B00, 0x4B34, 0x7300,     NO},          // keypad 4 Left
    {0x4C, 0x4C00, 0x4C35, 0x8F00,     NO},          // keypad 5
    {0x4D, 0x4D00, 0x4D36, 0x7400,     NO},          // keypad 6 Right
    {0x4E, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},          // keypad +
    {0x4F, 0x4F00, 0x4F31, 0x7500,     NO},          // keypad 1 End
    {0x50, 0x5000, 0x5032, 0x9100,     NO},          // keypad 2 Down
    {0x51, 0x5100, 0x5133, 0x7600,     NO},          // keypad 3 PgDn
    {0x52, 0x5200, 0x5230, 0x9200,     NO},          // keypad 0 Ins
    {0x53, 0x5300, 0x532E, 0x9300,     NO},          // keypad . Del
    {0x56, 0x565C, 0x567C,     NO,     NO},          // the key left of Z on 102-key keyboards
    {0x85, 0x8500, 0x8700, 0x8900, 0x8B00},          // F11
    {0x86, 0x8600, 0x8800, 0x8A00, 0x8C00},          // F12
    {E0 | 0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0xA600},     // keypad Enter
    {E0 | 0x35, 0x352F, 0x352F, 0x9500, 0xA400},     // keypad /
    {E0 | 0x37,     NO,     NO, 0x7200,     NO},     // PrtSc
    {E0 | 0x46,     NO,     NO, 0x0000,     NO},     // Pause: Ctrl+Break
    {E0 | 0x47, 0x4700, 0x4700, 0x7700, 0x9700},     // grey Home
    {E0 | 0x48, 0x4800, 0x4800, 0x8D00, 0x9800},     // grey Up
    {E0 | 0x49, 0x4900, 0x4900, 0x8400, 0x9900},     // grey PgUp
    {E0 | 0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00},     // grey Left
    {E0 | 0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00},     // grey Right
    {E0 | 0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00},     // grey End
    {E0 | 0x50, 0x5000, 0x5000, 0x9100, 0xA000},     // grey Down
    {E0 | 0x51, 0x5100, 0x5100, 0x7600, 0xA100},     // grey PgDn
    {E0 | 0x52, 0x5200, 0x5200, 0x9200, 0xA200},     // grey Insert
    {E0 | 0x53, 0x5300, 0x5300, 0x9300, 0xA300},     // grey Delete
};

const Key *find(unsigned scan)
{
    for (const Key &k : keys)
        if (k.scan == scan)
            return &k;
    return nullptr;
}

unsigned normal_scan(unsigned scan)
{
    if (scan == 0x57)
        return 0x85;
    if (scan == 0x58)
        return 0x86;
    return scan & 0xFFFF;
}

// What a main-block key (scan below 0x3A) types alone on a US keyboard; 0 for
// none.
uint8_t us_char(unsigned scan)
{
    const Key *k = scan < 0x3A ? find(scan) : nullptr;
    return k ? (uint8_t)k->normal : 0;
}

bool is_letter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
uint32_t lower(uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool is_alt_key(unsigned scan) { return scan == 0x38 || scan == (E0 | 0x38); }

// Shift, Ctrl, Alt, the locks and the Windows keys: they change how other
// keys read and queue nothing themselves.
bool is_modifier(unsigned scan)
{
    switch (scan) {
    case 0x1D: case E0 | 0x1D: case 0x2A: case 0x36: case 0x38: case E0 | 0x38:
    case 0x3A: case 0x45: case E0 | 0x5B: case E0 | 0x5C:
        return true;
    default:
        return false;
    }
}

bool is_pad(unsigned scan) { return scan >= 0x47 && scan <= 0x53; }
// The keypad keys that are digits (Home .. Ins); -1 for the others.
int pad_digit(unsigned scan)
{
    if (!is_pad(scan) || scan == 0x4A || scan == 0x4E || scan == 0x53)
        return -1;
    return (uint8_t)find(scan)->shift - '0';
}

// Whether the key, with these modifiers aside from Ctrl and Alt, types text
// on the windowing system. Keys the BIOS knows to have no character never do; keys it
// does not know at all (JIS, ABNT extras, unknown) may.
bool types_text(unsigned scan, unsigned mods)
{
    if (scan == 0)
        return true;
    if (scan < 0x3A)
        return us_char(scan) >= ' ';
    if (is_pad(scan)) {
        if (scan == 0x4A || scan == 0x4E)
            return true;
        return !(mods & MOD_NUMLOCK) != !(mods & MOD_SHIFT);
    }
    if (scan == (E0 | 0x35) || scan == 0x56)
        return true;
    if (scan & E0)
        return false;
    if ((scan >= 0x3B && scan <= 0x46) || scan == 0x54 || scan == 0x85 || scan == 0x86)
        return false;
    return !is_modifier(scan);
}

// The held key that last went down, and what became of it.
enum Kind { NONE, TEXT, CODE, AMBIG };
struct Held {
    Kind kind = NONE;
    unsigned scan = 0;
    unsigned mods = 0;
    uint32_t base = 0;
} last;

// Scan code of the last key that should type text, for text that comes after
// its key is up already (input methods answer late).
unsigned awaiting = 0;

// Alt + keypad digits: the byte being entered.
struct {
    bool on = false;
    bool have = false;
    unsigned value = 0;
} alt_entry;

void push_code(unsigned scan, unsigned mods, uint32_t base)
{
    int code = bios_code(scan, mods, base);
    if (code >= 0)
        push((uint16_t)code);
}

// A right-Alt key that typed no text of its own was an Alt combination.
void settle()
{
    if (last.kind != AMBIG)
        return;
    push_code(last.scan, (last.mods & ~MOD_RALT) | MOD_ALT, last.base);
    last.kind = CODE;
}

} // namespace

int bios_code(unsigned scan, unsigned mods, uint32_t base)
{
    scan = normal_scan(scan);
    const Key *k = find(scan);
    if (!k)
        return -1;
    // Of Alt, Ctrl and Shift, the first held decides.
    auto code = [](uint16_t c) { return c == NO ? -1 : (int)c; };
    if (mods & ALTS)
        return code(k->alt);
    if (mods & MOD_CTRL) {
        // Ctrl+letter follows the layout: Ctrl+Z is 26 wherever Z is.
        if (scan < 0x3A && is_letter(base))
            return (int)(scan << 8 | (lower(base) & 31));
        return code(k->ctrl);
    }
    // Num Lock makes the keypad type its digits, and Shift then moves again.
    bool shift = mods & MOD_SHIFT;
    if (is_pad(scan) && (mods & MOD_NUMLOCK))
        shift = !shift;
    return code(shift ? k->shift : k->normal);
}

bool is_paste(unsigned scan, unsigned mods, uint32_t base)
{
    scan = normal_scan(scan);
    if (mods & ALTS)
        return false;
    if (scan == (E0 | 0x52))
        return (mods & MOD_SHIFT) && !(mods & (MOD_CTRL | MOD_META));
    if (!(mods & (MOD_CTRL | MOD_META)) || scan >= 0x3A)
        return false;
    // V where the layout has it, like Ctrl+letter.
    uint32_t c = is_letter(base) ? lower(base) : us_char(scan);
    return c == 'v';
}

void key_down(unsigned scan, unsigned mods, bool repeat, uint32_t base)
{
    scan = normal_scan(scan);
    settle();
    if ((mods & MOD_META) || is_paste(scan, mods, base)) {
        // Held like any key, so text the system types for it is dropped.
        last = {CODE, scan, mods, base};
        awaiting = 0;
        return;
    }
    if (is_alt_key(scan) && !(mods & MOD_ALTGR)) {
        if (!alt_entry.on)
            alt_entry = {true, false, 0};
        return;
    }
    if (is_modifier(scan))
        return;

    bool alt = (mods & (MOD_ALT | MOD_RALT)) && !(mods & MOD_ALTGR);
    int digit = pad_digit(scan);
    if (alt && digit >= 0) {
        // A held digit does not repeat into the number.
        if (!repeat) {
            if (!alt_entry.on)
                alt_entry = {true, false, 0};
            alt_entry.value = (alt_entry.value * 10 + (unsigned)digit) & 0xFF;
            alt_entry.have = true;
        }
        last = {CODE, scan, mods, base};
        return;
    }
    if (alt)
        alt_entry.have = false, alt_entry.value = 0;

    bool text_key = types_text(scan, mods);
    Kind kind;
    if (!text_key)
        kind = CODE;
    else if (mods & MOD_ALTGR)
        kind = TEXT;
    else if (mods & MOD_ALT)
        kind = CODE;
    else if (mods & MOD_RALT)
        kind = AMBIG;
    else if (mods & MOD_CTRL)
        kind = CODE;
    else
        kind = TEXT;

    last = {kind, scan, mods, base};
    if (kind == TEXT)
        awaiting = scan;
    else
        awaiting = 0;
    if (kind == CODE)
        push_code(scan, mods, base);
}

void key_up(unsigned scan, unsigned)
{
    scan = normal_scan(scan);
    if (is_alt_key(scan) && alt_entry.on) {
        // As on DOS, an entered 0 queues nothing.
        if (alt_entry.have && alt_entry.value)
            push((uint16_t)alt_entry.value);
        alt_entry = {false, false, 0};
    }
    if (last.kind != NONE && last.scan == scan) {
        settle();
        last.kind = NONE;
    }
}

void text_char(uint32_t cp)
{
    // Control characters come from their keys, never from text.
    if (cp < ' ' || cp == 0x7F)
        return;
    unsigned scan;
    switch (last.kind) {
    case CODE:
        return;
    case AMBIG: {
        // Right Alt that leaves the key's own character is Alt, not AltGr.
        uint32_t own = last.base ? last.base : us_char(last.scan);
        if (own && lower(cp) == lower(own)) {
            settle();
            return;
        }
        last.kind = TEXT;
        scan = last.scan;
        awaiting = 0;
        break;
    }
    case TEXT:
        scan = last.scan;
        awaiting = 0;
        break;
    default:
        scan = awaiting;
        break;
    }
    int c = cp437::from_unicode(cp);
    if (c >= 0)
        push((uint16_t)((scan & 0xFF) << 8 | c));
}

void text(const char *utf8)
{
    cp437::each_code_point(utf8, [](uint32_t cp) { text_char(cp); });
}

void paste(const char *utf8)
{
    int n = 0;
    bool ended = false;
    cp437::each_code_point(utf8, [&](uint32_t cp) {
        if (cp == '\r' || cp == '\n' || cp == 0x85 || cp == 0x2028 || cp == 0x2029)
            ended = true;
        if (ended || n == MAX_PASTE || cp < ' ' || cp == 0x7F)
            return;
        int c = cp437::from_unicode(cp);
        if (c >= 0) {
            push((uint16_t)c);
            n++;
        }
    });
}

void release_all()
{
    last = Held{};
    awaiting = 0;
    alt_entry = {false, false, 0};
}

void push(uint16_t code) { queue.push_back(code); }

bool peek(uint16_t *code)
{
    if (queue.empty())
        return false;
    *code = queue.front();
    return true;
}

bool pop(uint16_t *code)
{
    if (!peek(code))
        return false;
    queue.pop_front();
    return true;
}

int count() { return (int)queue.size(); }
void clear() { queue.clear(); }

void push_text(const char *utf8, uint8_t scan)
{
    cp437::each_code_point(utf8, [scan](uint32_t cp) {
        int c = cp437::from_unicode(cp);
        if (c >= 0)
            push((uint16_t)(scan << 8 | c));
    });
}

} // namespace kbd
