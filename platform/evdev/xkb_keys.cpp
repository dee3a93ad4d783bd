/*
 * Turns Linux key codes into calls on the keyboard layer, using an xkbcommon keymap. A key goes
 * through key() to press(), which sends the scan code with its modifiers first and then the text
 * it types, unless Alt+Enter or a paste takes it. The keymap state is shared by all of this:
 * set_keymap() builds it, modifiers() updates it, and without it keys are dropped. open() has to
 * come before set_keymap(), since a keymap is compiled in its context. Held keys repeat only when
 * repeats() is called, on the same clock as key().
 */
#include "evdev/xkb_keys.h"

#include "evdev/scan.h"
#include "machine/keyboard.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <clocale>
#include <cstdlib>

// xkbcommon numbers keys as X does: the Linux input code plus 8.
constexpr uint32_t XKB_OFFSET = 8;

void XkbKeys::open(const Hooks &hooks)
{
    hooks_ = hooks;
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
}

void XkbKeys::close()
{
    drop_keymap();
    if (context_)
        xkb_context_unref(context_);
    *this = XkbKeys();
}

void XkbKeys::drop_keymap()
{
    if (compose_)
        xkb_compose_state_unref(compose_);
    if (compose_table_)
        xkb_compose_table_unref(compose_table_);
    if (state_)
        xkb_state_unref(state_);
    if (keymap_)
        xkb_keymap_unref(keymap_);
    // Cleared because other methods take a null state_ to mean there is no keymap, and
    // set_keymap() may stop early and leave these as they are here.
    compose_ = nullptr;
    compose_table_ = nullptr;
    state_ = nullptr;
    keymap_ = nullptr;
}

void XkbKeys::set_keymap(const char *text)
{
    drop_keymap();
    if (text && context_)
        keymap_ = xkb_keymap_new_from_string(context_, text, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // Text that does not compile ends here too, with the old keymap already gone, so keys do
    // nothing until a good one arrives.
    if (!keymap_)
        return;
    state_ = xkb_state_new(keymap_);
    // Dead keys compose as the user's locale says.
    const char *locale = std::setlocale(LC_CTYPE, nullptr);
    // The first variable that is set and not empty wins; the C library's current locale serves
    // only when none is.
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char *v = std::getenv(name); v && *v) {
            locale = v;
            break;
        }
    compose_table_ =
        xkb_compose_table_new_from_locale(context_, locale ? locale : "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (compose_table_)
        compose_ = xkb_compose_state_new(compose_table_, XKB_COMPOSE_STATE_NO_FLAGS);
}

unsigned XkbKeys::mods() const
{
    if (!state_)
        return 0;
    auto on = [&](const char *name) {
        return xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    unsigned m = 0;
    if (on(XKB_MOD_NAME_SHIFT))
        m |= kbd::MOD_SHIFT;
    if (on(XKB_MOD_NAME_CTRL))
        m |= kbd::MOD_CTRL;
    // The keymap tells AltGr (level 3) from Alt.
    if (on("Mod5"))
        m |= kbd::MOD_ALTGR;
    else if (on(XKB_MOD_NAME_ALT) || left_alt_ || right_alt_)
        m |= kbd::MOD_ALT;
    if (on(XKB_MOD_NAME_NUM))
        m |= kbd::MOD_NUMLOCK;
    if (on(XKB_MOD_NAME_LOGO))
        m |= kbd::MOD_META;
    return m;
}

// What the key types, composed with the dead keys before it: empty for
// none, and for the control characters Ctrl makes of letters.
std::string XkbKeys::typed(uint32_t code)
{
    xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, code);
    // Keysyms the compose state ignores, such as Shift's, leave a pending sequence alone and fall
    // through to the plain lookup.
    if (compose_ && xkb_compose_state_feed(compose_, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose_)) {
        case XKB_COMPOSE_COMPOSING:
            return "";
        // The key that breaks a sequence types nothing itself, and the reset lets the next key
        // start afresh.
        case XKB_COMPOSE_CANCELLED:
            xkb_compose_state_reset(compose_);
            return "";
        case XKB_COMPOSE_COMPOSED: {
            char buf[64];
            xkb_compose_state_get_utf8(compose_, buf, sizeof buf);
            xkb_compose_state_reset(compose_);
            return buf;
        }
        default:
            break;
        }
    }
    char buf[64];
    xkb_state_key_get_utf8(state_, code, buf, sizeof buf);
    return (unsigned char)buf[0] < 0x20 || buf[0] == 0x7F ? "" : buf;
}

// The character the key types without modifiers, 0 if none.
uint32_t XkbKeys::base_of(uint32_t code) const
{
    const xkb_keysym_t *syms;
    xkb_layout_index_t layout = xkb_state_key_get_layout(state_, code);
    // Level 0 is the unshifted one, taken from the layout in force, so Shift+A still gives the
    // character a.
    if (xkb_keymap_key_get_syms_by_level(keymap_, code, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &syms) < 1)
        return 0;
    return xkb_keysym_to_utf32(syms[0]);
}

// A key pressed, or repeated: into the BIOS queue as the keyboard layer
// says, with the text it types; Alt+Enter switches full screen instead.
void XkbKeys::press(uint32_t code, bool repeat)
{
    unsigned scan = evdev_keys_scan(code - XKB_OFFSET);
    unsigned m = mods();
    switch (alt_enter_.down(code, scan == 0x1C || scan == 0xE01C, m & kbd::MOD_ALT, repeat)) {
    case AltEnter::SWITCH:
        hooks_.fullscreen();
        return;
    case AltEnter::EAT:
        return;
    case AltEnter::PASS:
        break;
    }
    uint32_t base = base_of(code);
    kbd::key_down(scan, m, repeat, base);
    if (kbd::is_paste(scan, m, base)) {
        hooks_.paste();
        return;
    }
    std::string text = typed(code);
    if (!text.empty())
        kbd::text(text.c_str());
}

bool XkbKeys::describe(unsigned key, uint32_t *keysym, uint32_t *mods, std::string *text, bool *is_text) const
{
    if (!state_)
        return false;
    uint32_t code = key + XKB_OFFSET;
    xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, code);
    *keysym = sym;
    // The core modifiers come first in every keymap, in X's order.
    *mods = xkb_state_serialize_mods(state_, XKB_STATE_MODS_EFFECTIVE) & 0xFF;
    // The compose state is not fed here, so describing a key cannot disturb a sequence being
    // typed. Ctrl+A yields control character 1, so it is reported by its keysym name with is_text
    // false.
    char buf[64] = "";
    xkb_state_key_get_utf8(state_, code, buf, sizeof buf);
    *is_text = (unsigned char)buf[0] >= 0x20 && buf[0] != 0x7F;
    if (!*is_text)
        xkb_keysym_get_name(sym, buf, sizeof buf);
    *text = buf;
    return true;
}

void XkbKeys::key(unsigned key, bool pressed, int64_t now_ms)
{
    if (!state_)
        return;
    uint32_t code = key + XKB_OFFSET;
    // Noted before press() runs, because mods() counts a held Alt key even when the keymap state
    // does not show it yet.
    if (key == 56)
        left_alt_ = pressed;
    if (key == 100)
        right_alt_ = pressed;
    if (pressed) {
        press(code, false);
        bool repeats = xkb_keymap_key_repeats(keymap_, code) && repeat_rate_ > 0;
        // The latest press takes over the repeat, and a key that does not repeat stops it. With
        // the default delay, a press at 1000 is first due at 1600.
        repeat_code_ = repeats ? code : 0;
        repeat_due_ = now_ms + repeat_delay_ms_;
        return;
    }
    // Releasing some other key leaves the repeat running.
    if (code == repeat_code_)
        repeat_code_ = 0;
    if (alt_enter_.up(code) == AltEnter::EAT)
        return;
    kbd::key_up(evdev_keys_scan(key), mods());
}

void XkbKeys::modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group)
{
    if (state_)
        xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

void XkbKeys::repeat_info(int rate, int delay_ms)
{
    repeat_rate_ = rate;
    repeat_delay_ms_ = delay_ms;
}

void XkbKeys::leave()
{
    // Releases may not arrive once focus is gone, so a key left here would go on repeating.
    repeat_code_ = 0;
    left_alt_ = right_alt_ = false;
    alt_enter_ = AltEnter();
    kbd::release_all();
}

int XkbKeys::repeats(int64_t now_ms)
{
    // Catches up on every repeat missed, stepping from the due time so that late calls do not slow
    // the rate. At 25 a second the step is 40 ms: due at 1600 and called at 1690, it presses three
    // times, moves the due time to 1720 and returns 30.
    while (repeat_code_ && now_ms >= repeat_due_) {
        press(repeat_code_, true);
        repeat_due_ += 1000 / repeat_rate_;
    }
    return repeat_code_ ? (int)(repeat_due_ - now_ms) : -1;
}
