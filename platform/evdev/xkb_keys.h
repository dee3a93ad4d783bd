// Keys by Linux input code through an xkbcommon keymap, for any backend
// whose keyboard sends such codes (a Wayland compositor, /dev/input): what
// each key types by the keymap, dead keys composed by the locale's table,
// the held key repeated at the rate the backend is told, Alt+Enter kept
// for full screen, all of it into the keyboard layer (machine/keyboard.h).
#pragma once
#include "display/alt_enter.h"

#include <cstdint>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

class XkbKeys {
public:
    // What keys do besides typing, the backend's: Alt+Enter, and a key
    // kbd::is_paste names.
    struct Hooks {
        void (*fullscreen)();
        void (*paste)();
    };

    void open(const Hooks &hooks);
    void close();

    // A keymap in xkbcommon's text format, NUL-terminated, replacing the
    // last; nullptr drops it, and with no keymap keys do nothing.
    void set_keymap(const char *text);
    // A key pressed or released, by its Linux input code; now_ms on the
    // clock repeats() is given.
    void key(unsigned code, bool pressed, int64_t now_ms);
    void modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    void repeat_info(int rate, int delay_ms);
    // What a key is by the keymap, for a screen reader: its keysym, the
    // modifier mask, and what it types (UTF-8) or else the keysym's name.
    // False with no keymap.
    bool describe(unsigned code, uint32_t *keysym, uint32_t *mods, std::string *text, bool *is_text) const;
    // Focus lost: nothing is held any more.
    void leave();
    // Repeats the held key for the time that has passed; the time until the
    // next repeat, -1 if none is due.
    int repeats(int64_t now_ms);

private:
    unsigned mods() const;
    std::string typed(uint32_t code);
    uint32_t base_of(uint32_t code) const;
    void press(uint32_t code, bool repeat);
    void drop_keymap();

    Hooks hooks_ = {};
    xkb_context *context_ = nullptr;
    xkb_keymap *keymap_ = nullptr;
    xkb_state *state_ = nullptr;
    xkb_compose_table *compose_table_ = nullptr;
    xkb_compose_state *compose_ = nullptr;
    // The key being repeated (an xkb key code), and when it repeats next;
    // the backend only says how fast keys repeat.
    int repeat_rate_ = 25, repeat_delay_ms_ = 600;
    uint32_t repeat_code_ = 0;
    int64_t repeat_due_ = 0;
    AltEnter alt_enter_; // by xkb key code
    bool left_alt_ = false, right_alt_ = false;
};
