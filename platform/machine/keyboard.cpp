// The BIOS key queue, and host keys to BIOS key codes.
#include "machine/keyboard.h"
#include "machine/cp437.h"

#include <deque>

namespace kbd {

namespace {

std::deque<uint16_t> queue;

// What each main-block key (scan 0x00..0x39) types on a US keyboard; 0 for
// none. The BIOS tables follow these.
const char us_lower[0x3A + 1] =
    "\0\x1b" "1234567890-=" "\b\t" "qwertyuiop[]" "\r\0" "asdfghjkl;'`" "\0\\" "zxcvbnm,./" "\0*\0 ";
const char us_upper[0x3A + 1] =
    "\0\x1b" "!@#$%^&*()_+" "\b\0" "QWERTYUIOP{}" "\r\0" "ASDFGHJKL:\"~" "\0|" "ZXCVBNM<>?" "\0*\0 ";

// Keypad 0x47..0x53: what it types with Num Lock, and its Ctrl code.
const char pad_char[13 + 1] = "789-456+1230.";
const uint8_t pad_ctrl[13] = {0x77, 0x8D, 0x84, 0x8E, 0x73, 0x8F, 0x74, 0x90, 0x75, 0x91, 0x76, 0x92, 0x93};
// Alt with the grey cursor keys 0xE047..0xE053 (0 where the key is not grey).
const uint8_t grey_alt[13] = {0x97, 0x98, 0x99, 0, 0x9B, 0, 0x9D, 0, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3};

constexpr unsigned E0 = 0xE000;
constexpr unsigned ALTS = MOD_ALT | MOD_RALT | MOD_ALTGR;

unsigned normal_scan(unsigned scan)
{
    if (scan == 0x57)
        return 0x85;
    if (scan == 0x58)
        return 0x86;
    return scan & 0xFFFF;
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
    return pad_char[scan - 0x47] - '0';
}

// Whether the key, with these modifiers aside from Ctrl and Alt, types text
// on the host. Keys the BIOS knows to have no character never do; keys it
// does not know at all (JIS, ABNT extras, unknown) may.
bool types_text(unsigned scan, unsigned mods)
{
    if (scan == 0)
        return true;
    if (scan < 0x3A)
        return us_lower[scan] >= ' ';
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
    bool alt = mods & ALTS;
    bool ctrl = mods & MOD_CTRL;
    bool shift = mods & MOD_SHIFT;
    unsigned hi = (scan & 0xFF) << 8;

    if (scan < 0x3A) {
        char lo = us_lower[scan];
        if (!lo)
            return -1; // modifiers
        bool us_letter = lo >= 'a' && lo <= 'z';
        if (alt) {
            if (scan >= 0x02 && scan <= 0x0D)
                return (int)(scan + 0x76) << 8;
            switch (scan) {
            case 0x01: return 0x0100;
            case 0x0F: return 0xA500;
            case 0x37: return 0x3700;
            case 0x39: return 0x3920;
            }
            return (int)hi;
        }
        if (ctrl) {
            if (is_letter(base))
                return (int)(hi | (lower(base) & 31));
            if (us_letter)
                return (int)(hi | (lo & 31));
            switch (scan) {
            case 0x01: return 0x011B;
            case 0x03: return 0x0300;
            case 0x07: return 0x071E;
            case 0x0C: return 0x0C1F;
            case 0x0E: return 0x0E7F;
            case 0x0F: return 0x9400;
            case 0x1A: return 0x1A1B;
            case 0x1B: return 0x1B1D;
            case 0x1C: return 0x1C0A;
            case 0x2B: return 0x2B1C;
            case 0x37: return 0x9600;
            case 0x39: return 0x3920;
            }
            return -1;
        }
        if (shift)
            return (int)(hi | (uint8_t)us_upper[scan]); // Shift+Tab is 0x0F00
        return (int)(hi | (uint8_t)lo);
    }
    if (scan >= 0x3B && scan <= 0x44) {
        unsigned f = scan - 0x3B;
        return (int)((alt ? 0x68 + f : ctrl ? 0x5E + f : shift ? 0x54 + f : scan) << 8);
    }
    if (scan == 0x85 || scan == 0x86) {
        unsigned f = scan - 0x85;
        return (int)((alt ? 0x8B + f : ctrl ? 0x89 + f : shift ? 0x87 + f : scan) << 8);
    }
    if (is_pad(scan)) {
        unsigned i = scan - 0x47;
        if (alt)
            return (scan == 0x4A || scan == 0x4E) ? (int)hi : -1;
        if (ctrl)
            return (int)pad_ctrl[i] << 8;
        if (types_text(scan, mods))
            return (int)(hi | (uint8_t)pad_char[i]);
        return (int)hi;
    }
    if (scan >= (E0 | 0x47) && scan <= (E0 | 0x53) && grey_alt[scan - (E0 | 0x47)]) {
        unsigned i = scan - (E0 | 0x47);
        if (alt)
            return (int)grey_alt[i] << 8;
        if (ctrl)
            return (int)pad_ctrl[i] << 8;
        return (int)hi;
    }
    switch (scan) {
    case E0 | 0x1C: return alt ? 0xA600 : ctrl ? 0x1C0A : 0x1C0D;
    case E0 | 0x35: return alt ? 0xA400 : ctrl ? 0x9500 : 0x352F;
    case E0 | 0x37: return ctrl && !alt ? 0x7200 : -1;
    // Ctrl+Break, on the Pause key or, as on the first PC keyboard, Scroll Lock.
    case E0 | 0x46: case 0x46: return ctrl && !alt ? 0x0000 : -1;
    case 0x56: return alt || ctrl ? -1 : shift ? 0x567C : 0x565C;
    }
    return -1;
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
    uint32_t c = is_letter(base) ? lower(base) : (uint32_t)(uint8_t)us_lower[scan];
    return c == 'v';
}

void key_down(unsigned scan, unsigned mods, bool repeat, uint32_t base)
{
    scan = normal_scan(scan);
    settle();
    if ((mods & MOD_META) || is_paste(scan, mods, base)) {
        // Held like any key, so text the host types for it is dropped.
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
        uint32_t own = last.base ? last.base : (last.scan < 0x3A ? (uint32_t)(uint8_t)us_lower[last.scan] : 0);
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
