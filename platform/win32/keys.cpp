// Windows keyboard messages to the neutral keyboard layer. What a key then
// queues is decided in keyboard.cpp.
#include "win32/keys.h"
#include "machine/keyboard.h"

namespace win_keys {

unsigned mods(const State &s)
{
    unsigned m = 0;
    if (s.shift)
        m |= kbd::MOD_SHIFT;
    bool altgr = s.ralt && s.lctrl;
    if (altgr) {
        m |= kbd::MOD_ALTGR;
        // Left Ctrl and right Alt are used up by the AltGr pair, so only the opposite keys can
        // still add Ctrl or Alt.
        if (s.rctrl)
            m |= kbd::MOD_CTRL;
        if (s.lalt)
            m |= kbd::MOD_ALT;
    } else {
        if (s.lctrl || s.rctrl)
            m |= kbd::MOD_CTRL;
        if (s.lalt || s.ralt)
            m |= kbd::MOD_ALT;
    }
    if (s.numlock)
        m |= kbd::MOD_NUMLOCK;
    if (s.win)
        m |= kbd::MOD_META;
    return m;
}

unsigned scan(uint32_t vk, uint32_t lparam)
{
    unsigned sc = (lparam >> 16) & 0xFF;
    if (sc == 0)
        return 0;
    // Tested before the extended bit, since Pause may arrive with NumLock's 0x45 and would
    // otherwise be returned as NumLock.
    if (vk == VK_PAUSE_ || vk == VK_CANCEL_)
        return 0xE046;
    // Bit 24 marks an extended key: right Ctrl, 0x1D with the bit set, becomes 0xE01D.
    bool extended = lparam & (1u << 24);
    // NumLock and right Shift carry no E0 on a PC keyboard.
    if (extended && sc != 0x45 && sc != 0x36 && sc != 0x2A)
        sc |= 0xE000;
    return sc;
}

namespace {
// First half of a pair, kept between calls to message(); 0 means none is waiting.
uint32_t high_surrogate = 0;
}

bool message(uint32_t msg, uint32_t wparam, uint32_t lparam, const State &s, uint32_t base,
             std::string (*clipboard)())
{
    switch (msg) {
    case KEYDOWN:
    case SYSKEYDOWN: {
        unsigned sc = scan(wparam, lparam), m = mods(s);
        // Bit 30 is set when the key was already down, so auto-repeat is passed on as such.
        kbd::key_down(sc, m, (lparam & (1u << 30)) != 0, base);
        if (clipboard && kbd::is_paste(sc, m, base))
            kbd::paste(clipboard().c_str());
        return true;
    }
    case KEYUP:
    case SYSKEYUP:
        kbd::key_up(scan(wparam, lparam), mods(s));
        return true;
    case CHAR:
    case SYSCHAR: {
        uint32_t u = wparam & 0xFFFF;
        if (u >= 0xD800 && u < 0xDC00) {
            high_surrogate = u;
            return true;
        }
        if (u >= 0xDC00 && u < 0xE000) {
            // D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A low half with nothing
            // waiting is dropped.
            if (high_surrogate)
                kbd::text_char(0x10000 + ((high_surrogate - 0xD800) << 10) + (u - 0xDC00));
            high_surrogate = 0;
            return true;
        }
        // An ordinary character discards an unpaired high half, so it can't join a later low one.
        high_surrogate = 0;
        kbd::text_char(u);
        return true;
    }
    default:
        return false;
    }
}

} // namespace win_keys
