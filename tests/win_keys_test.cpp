// Windows key messages, built by hand as Windows delivers them (lParam's
// scan code and extended bit, the modifier state, WM_CHAR's UTF-16), against
// the exact BIOS codes they queue.
#include "machine/keyboard.h"
#include "win32/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using win_keys::State;

constexpr uint32_t EXT = 1u << 24, REPEAT = 1u << 30;
constexpr State NONE = {}, SHIFT = {true}, CTRL = {false, true}, LALT = {false, false, false, true},
                ALTGR = {false, true, false, false, true}, RALT = {false, false, false, false, true};

uint32_t lp(unsigned scan, uint32_t flags = 0) { return (scan & 0xFF) << 16 | flags | 1; }

// One message: kind 'd' down, 'u' up, 'c' character.
struct Msg {
    char kind;
    uint32_t vk_or_char;
    uint32_t lparam;
    State state;
    uint32_t base;
};

Msg down(uint32_t vk, unsigned scan, State s = NONE, uint32_t flags = 0, uint32_t base = 0)
{
    return {'d', vk, lp(scan, flags), s, base};
}
Msg up(uint32_t vk, unsigned scan, State s = NONE, uint32_t flags = 0) { return {'u', vk, lp(scan, flags), s, 0}; }
Msg chr(uint32_t u, State s = NONE) { return {'c', u, 0, s, 0}; }

std::vector<uint16_t> feed(const std::vector<Msg> &msgs)
{
    kbd::clear();
    kbd::release_all();
    for (const Msg &m : msgs) {
        bool alt = m.state.lalt || m.state.ralt;
        uint32_t msg = m.kind == 'c' ? (alt && !(m.state.ralt && m.state.lctrl) ? win_keys::SYSCHAR : win_keys::CHAR)
                     : m.kind == 'd' ? (alt ? win_keys::SYSKEYDOWN : win_keys::KEYDOWN)
                                     : (alt ? win_keys::SYSKEYUP : win_keys::KEYUP);
        EXPECT_TRUE(win_keys::message(msg, m.vk_or_char, m.lparam, m.state, m.base));
    }
    std::vector<uint16_t> out;
    uint16_t k;
    while (kbd::pop(&k))
        out.push_back(k);
    return out;
}

} // namespace

// Scan codes as Windows reports them, to the PC's.
TEST(WinKeys, ScanCodes)
{
    struct Case {
        uint32_t vk, lparam;
        unsigned scan;
    } cases[] = {
        {0x41, lp(0x1E), 0x1E},              // A
        {0x26, lp(0x48, EXT), 0xE048},       // grey Up
        {0x26, lp(0x48), 0x48},              // keypad 8 as Up, Num Lock off
        {0x0D, lp(0x1C, EXT), 0xE01C},       // keypad Enter
        {0x90, lp(0x45, EXT), 0x45},         // Num Lock, which Windows marks extended
        {0x13, lp(0x45), 0xE046},            // Pause, which Windows reports as 0x45
        {0x03, lp(0x46, EXT), 0xE046},       // Ctrl+Break
        {0x03, lp(0x45), 0xE046},            // Ctrl+Break as wine reports it, not Num Lock
        {0x03, lp(0x45, EXT), 0xE046},
        {0xA1, lp(0x36, EXT), 0x36},         // right Shift, on keyboards that mark it
        {0xA5, lp(0x38, EXT), 0xE038},       // right Alt
        {0x7A, lp(0x57), 0x57},              // F11, left to the layer to renumber
        {0xE7, lp(0), 0},                    // VK_PACKET: text with no key
    };
    for (const Case &c : cases)
        EXPECT_EQ(win_keys::scan(c.vk, c.lparam), c.scan) << std::hex << c.vk << " " << c.lparam;
}

// Windows' AltGr is a made-up left Ctrl with right Alt: AltGr, not Ctrl+Alt.
TEST(WinKeys, Modifiers)
{
    EXPECT_EQ(win_keys::mods(ALTGR), (unsigned)kbd::MOD_ALTGR);
    EXPECT_EQ(win_keys::mods({false, true, true, false, true}), (unsigned)(kbd::MOD_ALTGR | kbd::MOD_CTRL));
    EXPECT_EQ(win_keys::mods(RALT), (unsigned)kbd::MOD_ALT);
    EXPECT_EQ(win_keys::mods({false, true, false, true, false}), (unsigned)(kbd::MOD_CTRL | kbd::MOD_ALT));
    // Right Ctrl with right Alt is no AltGr: Windows makes that up with left Ctrl only.
    EXPECT_EQ(win_keys::mods({false, false, true, false, true}), (unsigned)(kbd::MOD_CTRL | kbd::MOD_ALT));
    EXPECT_EQ(win_keys::mods({true, false, false, false, false, true}), (unsigned)(kbd::MOD_SHIFT | kbd::MOD_NUMLOCK));
}

// Whole key sequences as Windows sends them (key down, TranslateMessage's
// character, key up) to the BIOS codes queued.
TEST(WinKeys, Sequences)
{
    struct Case {
        const char *name;
        std::vector<Msg> msgs;
        std::vector<uint16_t> want;
    } cases[] = {
        {"letter", {down(0x41, 0x1E, NONE, 0, 'a'), chr('a'), up(0x41, 0x1E)}, {0x1E61}},
        {"shifted letter", {down(0x41, 0x1E, SHIFT, 0, 'a'), chr('A', SHIFT), up(0x41, 0x1E, SHIFT)}, {0x1E41}},
        {"é from its own key (AZERTY 2)", {down(0x32, 0x03, NONE, 0, 0xE9), chr(0xE9), up(0x32, 0x03)}, {0x0382}},
        {"dead key then e", {down(0xDD, 0x1A), up(0xDD, 0x1A), down(0x45, 0x12, NONE, 0, 'e'), chr(0xEA)}, {0x1288}},
        {"Ctrl+J, character 10 ignored", {down(0x4A, 0x24, CTRL, 0, 'j'), chr(10, CTRL), up(0x4A, 0x24, CTRL)}, {0x240A}},
        {"Ctrl+letter follows the layout (AZERTY A)", {down(0x51, 0x10, CTRL, 0, 'a'), chr(1, CTRL)}, {0x1001}},
        {"Tab, Esc, Backspace",
         {down(0x09, 0x0F), chr(9), down(0x1B, 0x01), chr(27), down(0x08, 0x0E), chr(8)},
         {0x0F09, 0x011B, 0x0E08}},
        {"F1 and grey Up", {down(0x70, 0x3B), down(0x26, 0x48, NONE, EXT)}, {0x3B00, 0x4800}},
        {"Ctrl+Break as Windows reports it", {down(0x11, 0x1D, CTRL), down(0x03, 0x46, CTRL, EXT), up(0x03, 0x46, CTRL, EXT)},
         {0x0000}},
        {"Ctrl+Break as wine reports it", {down(0x11, 0x1D, CTRL), down(0x03, 0x45, CTRL), up(0x03, 0x45, CTRL)},
         {0x0000}},
        {"Alt+letter once, its WM_SYSCHAR dropped", {down(0x12, 0x38, LALT), down(0x41, 0x1E, LALT, 0, 'a'),
                                                     chr('a', LALT), up(0x41, 0x1E, LALT), up(0x12, 0x38)},
         {0x1E00}},
        {"Alt+keypad 1 3 0 once, on Alt's release",
         {down(0x12, 0x38, LALT), down(0x23, 0x4F, LALT), up(0x23, 0x4F, LALT), down(0x22, 0x51, LALT),
          up(0x22, 0x51, LALT), down(0x2D, 0x52, LALT), up(0x2D, 0x52, LALT), up(0x12, 0x38)},
         {0x0082}},
        {"AltGr+Q on a German layout types @",
         {down(0x11, 0x1D, CTRL), down(0x12, 0x38, ALTGR, EXT), down(0x51, 0x10, ALTGR, 0, 'q'), chr('@', ALTGR)},
         {0x1040}},
        {"AltGr+E: the euro sign has no code page 437 byte",
         {down(0x11, 0x1D, CTRL), down(0x12, 0x38, ALTGR, EXT), down(0x45, 0x12, ALTGR, 0, 'e'), chr(0x20AC, ALTGR)},
         {}},
        {"a held key repeats", {down(0x41, 0x1E, NONE, 0, 'a'), chr('a'), down(0x41, 0x1E, NONE, REPEAT, 'a'), chr('a')},
         {0x1E61, 0x1E61}},
        {"a surrogate pair is one character, none in code page 437",
         {down(0, 0), chr(0xD83D), chr(0xDE00), down(0x41, 0x1E, NONE, 0, 'a'), chr('a')},
         {0x1E61}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(feed(c.msgs), c.want) << c.name;
}

// Ctrl+V and Shift+Insert paste the clipboard's text through the keyboard
// layer (its first line, in code page 437); neither queues a code of its own.
TEST(WinKeys, Paste)
{
    auto clipboard = [] { return std::string("Jos\xC3\xA9 \xE2\x98\x83Ruiz\r\nsecond line"); };
    auto paste_of = [&](uint32_t vk, unsigned scan, State s, uint32_t flags, uint32_t base) {
        kbd::clear();
        kbd::release_all();
        EXPECT_TRUE(win_keys::message(win_keys::KEYDOWN, vk, lp(scan, flags), s, base, clipboard));
        std::string got;
        uint16_t k;
        while (kbd::pop(&k))
            got += (char)(k & 0xFF);
        return got;
    };
    EXPECT_EQ(paste_of(0x56, 0x2F, CTRL, 0, 'v'), "Jos\x82 Ruiz");
    EXPECT_EQ(paste_of(0x2D, 0x52, SHIFT, EXT, 0), "Jos\x82 Ruiz");
    // V where the layout has it (Dvorak: on the US full stop's key); the key
    // where US has V types Dvorak's K.
    EXPECT_EQ(paste_of(0x56, 0x34, CTRL, 0, 'v'), "Jos\x82 Ruiz");
    EXPECT_EQ(paste_of(0x4B, 0x2F, CTRL, 0, 'k'), "\x0B");
    // Insert alone is a key of its own.
    EXPECT_EQ(paste_of(0x2D, 0x52, NONE, EXT, 0), std::string(1, '\0'));
}
