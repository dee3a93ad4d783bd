// Linux input codes through an xkbcommon keymap (evdev/xkb_keys.h), as a
// compositor would send them: its keys, its modifier masks (from a state of
// its own on the same keymap) and its repeat rate, against the BIOS codes
// queued and the backend's hooks called.
#include "evdev/xkb_keys.h"
#include "machine/keyboard.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

int fullscreens = 0, pastes = 0;
void on_fullscreen() { ++fullscreens; }
void on_paste() { ++pastes; }

// Linux input codes.
enum : unsigned {
    KEY_ENTER = 28, KEY_LEFTCTRL = 29, KEY_APOSTROPHE = 40, KEY_LEFTSHIFT = 42, KEY_LEFTALT = 56,
    KEY_A = 30, KEY_E = 18, KEY_V = 47, KEY_KP1 = 79, KEY_KP3 = 81, KEY_KP0 = 82, KEY_KPENTER = 96,
    KEY_LEFTMETA = 125,
};

// The compositor: the keymap it sends and the state it keeps.
class Compositor {
public:
    explicit Compositor(const char *variant)
    {
        context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_rule_names names = {"evdev", "pc105", "us", variant, nullptr};
        keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        state_ = keymap_ ? xkb_state_new(keymap_) : nullptr;
        fullscreens = pastes = 0;
        kbd::release_all();
        kbd::clear();
        keys.open({on_fullscreen, on_paste});
        if (keymap_) {
            char *text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
            keys.set_keymap(text);
            std::free(text);
        }
    }
    ~Compositor()
    {
        keys.close();
        xkb_state_unref(state_);
        xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    bool ready() const { return state_; }

    // A key, then the modifiers it changed, as wl_keyboard sends them.
    void key(unsigned code, bool pressed, int64_t ms = 0)
    {
        keys.key(code, pressed, ms);
        xkb_state_update_key(state_, code + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
        keys.modifiers(xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                       xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                       xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                       xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    void tap(unsigned code)
    {
        key(code, true);
        key(code, false);
    }
    // The focus goes to another client, which gets the key; back, the
    // client hears the modifiers as they are then.
    void elsewhere(unsigned code, bool pressed)
    {
        keys.leave();
        xkb_state_update_key(state_, code + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
        keys.modifiers(xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                       xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                       xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                       xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }

    XkbKeys keys;

private:
    xkb_context *context_;
    xkb_keymap *keymap_;
    xkb_state *state_;
};

std::vector<uint16_t> queued()
{
    std::vector<uint16_t> out;
    uint16_t k;
    while (kbd::pop(&k))
        out.push_back(k);
    return out;
}

struct Step {
    unsigned code;
    bool pressed;
};

TEST(XkbKeys, KeysAndChordsQueueTheirBiosCodes)
{
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<uint16_t> codes;
        int fullscreens, pastes;
    } cases[] = {
        {"a", {{KEY_A, true}, {KEY_A, false}}, {0x1E61}, 0, 0},
        {"Shift+a", {{KEY_LEFTSHIFT, true}, {KEY_A, true}, {KEY_A, false}, {KEY_LEFTSHIFT, false}}, {0x1E41}, 0, 0},
        {"Ctrl+a", {{KEY_LEFTCTRL, true}, {KEY_A, true}, {KEY_A, false}, {KEY_LEFTCTRL, false}}, {0x1E01}, 0, 0},
        {"Enter, keypad Enter", {{KEY_ENTER, true}, {KEY_ENTER, false}, {KEY_KPENTER, true}, {KEY_KPENTER, false}},
         {0x1C0D, 0x1C0D}, 0, 0},
        {"Alt+Enter switches, queues nothing",
         {{KEY_LEFTALT, true}, {KEY_ENTER, true}, {KEY_ENTER, false}, {KEY_LEFTALT, false}}, {}, 1, 0},
        {"Ctrl+V pastes, queues nothing",
         {{KEY_LEFTCTRL, true}, {KEY_V, true}, {KEY_V, false}, {KEY_LEFTCTRL, false}}, {}, 0, 1},
        {"Alt+keypad 130",
         {{KEY_LEFTALT, true}, {KEY_KP1, true}, {KEY_KP1, false}, {KEY_KP3, true}, {KEY_KP3, false}, {KEY_KP0, true},
          {KEY_KP0, false}, {KEY_LEFTALT, false}},
         {0x0082}, 0, 0},
        {"Meta+a never reaches the program",
         {{KEY_LEFTMETA, true}, {KEY_A, true}, {KEY_A, false}, {KEY_LEFTMETA, false}}, {}, 0, 0},
    };
    for (const Case &c : cases) {
        Compositor wl("");
        ASSERT_TRUE(wl.ready()) << "no US keymap (xkb-data)";
        for (const Step &s : c.steps)
            wl.key(s.code, s.pressed);
        EXPECT_EQ(queued(), c.codes) << c.name;
        EXPECT_EQ(fullscreens, c.fullscreens) << c.name;
        EXPECT_EQ(pastes, c.pastes) << c.name;
    }
}

// A dead key composes with the next as the locale's table says.
TEST(XkbKeys, DeadKeysCompose)
{
    setenv("LC_ALL", "en_US.UTF-8", 1);
    Compositor wl("intl");
    unsetenv("LC_ALL");
    ASSERT_TRUE(wl.ready());
    wl.tap(KEY_APOSTROPHE);
    EXPECT_EQ(queued(), std::vector<uint16_t>{}) << "the dead key alone types nothing";
    wl.tap(KEY_E);
    EXPECT_EQ(queued(), std::vector<uint16_t>{0x1282}) << "é, code page 437's 130";
}

// The held key repeats after the delay at the rate the compositor asks, and
// stops on its release or when the focus goes.
TEST(XkbKeys, HeldKeyRepeatsUntilReleasedOrFocusLost)
{
    Compositor wl("");
    ASSERT_TRUE(wl.ready());
    wl.keys.repeat_info(25, 600);
    wl.key(KEY_A, true, 1000);
    EXPECT_EQ(wl.keys.repeats(1599), 1) << "the next repeat is due in a millisecond";
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_EQ(wl.keys.repeats(1680), 40) << "repeats at 1600, 1640, 1680; next at 1720";
    EXPECT_EQ(queued(), (std::vector<uint16_t>{0x1E61, 0x1E61, 0x1E61}));
    wl.key(KEY_A, false, 1700);
    EXPECT_EQ(wl.keys.repeats(5000), -1);
    EXPECT_TRUE(queued().empty());

    wl.key(KEY_A, true, 0);
    queued();
    wl.keys.leave();
    EXPECT_EQ(wl.keys.repeats(5000), -1);
    EXPECT_TRUE(queued().empty());

    wl.keys.repeat_info(0, 600);
    wl.key(KEY_A, true, 0);
    queued();
    EXPECT_EQ(wl.keys.repeats(5000), -1) << "rate 0: keys do not repeat";
}

// A key held when the focus goes is let go elsewhere: back, nothing of it
// is held here.
TEST(XkbKeys, FocusLostLetsHeldKeysGo)
{
    struct Case {
        const char *name;
        std::vector<Step> before; // then the focus goes, and Alt is let go elsewhere
        std::vector<Step> after;
        std::vector<uint16_t> codes;
    } cases[] = {
        {"Alt, then a", {{KEY_LEFTALT, true}}, {{KEY_A, true}, {KEY_A, false}}, {0x1E61}},
        {"Alt and keypad 1 3, then Alt and keypad 0",
         {{KEY_LEFTALT, true}, {KEY_KP1, true}, {KEY_KP1, false}, {KEY_KP3, true}, {KEY_KP3, false}},
         {{KEY_LEFTALT, true}, {KEY_KP0, true}, {KEY_KP0, false}, {KEY_LEFTALT, false}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Compositor wl("");
        ASSERT_TRUE(wl.ready());
        for (const Step &s : c.before)
            wl.key(s.code, s.pressed);
        wl.elsewhere(KEY_LEFTALT, false);
        for (const Step &s : c.after)
            wl.key(s.code, s.pressed);
        EXPECT_EQ(queued(), c.codes);
    }
}

TEST(XkbKeys, NoKeymapNoKeys)
{
    XkbKeys keys;
    keys.open({on_fullscreen, on_paste});
    kbd::clear();
    keys.set_keymap("not a keymap");
    keys.key(KEY_A, true, 0);
    keys.key(KEY_A, false, 0);
    EXPECT_TRUE(queued().empty());
    keys.close();
}

} // namespace
