// SDL key and text events, built by hand as a window would deliver them on
// X11, against the exact BIOS codes they queue.
#include "machine/cp437.h"
#include "machine/keyboard.h"
#include "x11/keys.h"
#include "evdev/scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One keyboard event in short form, which to_sdl expands into a real SDL_Event. Key kinds use sc,
// mod and sym, TEXT uses text alone, and FOCUS_LOST uses none of the fields.
struct Ev {
    enum { DOWN, REPEAT, UP, TEXT, FOCUS_LOST } kind;
    SDL_Scancode sc;
    // The whole modifier state as this event reports it. Nothing here carries it over from an
    // earlier event, so a case that holds Shift has to give it again on the key pressed with it.
    Uint16 mod;
    // 0 asks to_sdl for the keycode of a US layout. A case gives another value to stand for
    // another layout, such as 0xE9 on the French 2 key.
    SDL_Keycode sym;
    std::string text;
};

Ev down(SDL_Scancode sc, Uint16 mod = 0, SDL_Keycode sym = 0) { return {Ev::DOWN, sc, mod, sym, {}}; }
Ev rep(SDL_Scancode sc, Uint16 mod = 0, SDL_Keycode sym = 0) { return {Ev::REPEAT, sc, mod, sym, {}}; }
Ev up(SDL_Scancode sc, Uint16 mod = 0) { return {Ev::UP, sc, mod, 0, {}}; }
Ev text(const char *t) { return {Ev::TEXT, SDL_SCANCODE_UNKNOWN, 0, 0, t}; }
Ev focus_lost() { return {Ev::FOCUS_LOST, SDL_SCANCODE_UNKNOWN, 0, 0, {}}; }

// The keycode a US layout gives, as SDL would put in the event.
SDL_Keycode us_sym(SDL_Scancode sc)
{
    // SDL numbers the letter keys in alphabetical order, so the distance from A is the distance
    // from 'a': the C key is two on and gives 'c'.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'a' + (sc - SDL_SCANCODE_A);
    // 0 cannot join this range, because SDL puts it after 9: '1' + 9 would give ':'. It has its
    // own entry in the table below.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    static const struct { SDL_Scancode sc; SDL_Keycode sym; } chars[] = {
        {SDL_SCANCODE_0, '0'}, {SDL_SCANCODE_RETURN, '\r'}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_BACKSPACE, 8},
        {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_SPACE, ' '}, {SDL_SCANCODE_MINUS, '-'}, {SDL_SCANCODE_EQUALS, '='},
        {SDL_SCANCODE_LEFTBRACKET, '['}, {SDL_SCANCODE_RIGHTBRACKET, ']'}, {SDL_SCANCODE_BACKSLASH, '\\'},
        {SDL_SCANCODE_SEMICOLON, ';'}, {SDL_SCANCODE_APOSTROPHE, '\''}, {SDL_SCANCODE_GRAVE, '`'},
        {SDL_SCANCODE_COMMA, ','}, {SDL_SCANCODE_PERIOD, '.'}, {SDL_SCANCODE_SLASH, '/'}, {SDL_SCANCODE_DELETE, 127},
    };
    for (const auto &c : chars)
        if (c.sc == sc)
            return c.sym;
    // Keys with no character, such as F keys, arrows, modifiers and the keypad, get SDL's scancode
    // with a marker bit set. F1, scancode 0x3A, becomes 0x4000003A, which cannot be mistaken for a
    // character.
    return SDL_SCANCODE_TO_KEYCODE(sc);
}

SDL_Event to_sdl(const Ev &v)
{
    SDL_Event e;
    // SDL_Event is a union, and the switch fills just the fields a kind needs. Zeroing it first
    // keeps stray values out of the others and also provides the terminator that the text copy
    // below relies on.
    std::memset(&e, 0, sizeof e);
    switch (v.kind) {
    case Ev::DOWN:
    case Ev::REPEAT:
    case Ev::UP:
        // SDL has no event type for a repeat: it is another key down with the repeat field set, so
        // REPEAT shares this path with DOWN.
        e.type = v.kind == Ev::UP ? SDL_KEYUP : SDL_KEYDOWN;
        e.key.state = v.kind == Ev::UP ? SDL_RELEASED : SDL_PRESSED;
        e.key.repeat = v.kind == Ev::REPEAT;
        e.key.keysym.scancode = v.sc;
        e.key.keysym.mod = v.mod;
        // An up() always has sym 0, so a release carries the US keycode even where the press was
        // given another layout's.
        e.key.keysym.sym = v.sym ? v.sym : us_sym(v.sc);
        break;
    case Ev::TEXT:
        e.type = SDL_TEXTINPUT;
        // Copies at most one byte less than the field holds, so the last byte keeps its zero from
        // the memset. A longer text would be cut, possibly inside a UTF-8 sequence; the texts used
        // here are short.
        std::strncpy(e.text.text, v.text.c_str(), sizeof e.text.text - 1);
        break;
    case Ev::FOCUS_LOST:
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        break;
    }
    return e;
}

// The keyboard state and the queue belong to kbd and outlive a test, so each run has to start from
// here. The queue is cleared last, so that nothing a release might queue is left behind.
void reset()
{
    kbd::release_all();
    kbd::clear();
}

// Pops until the queue reports that it is empty, giving the codes in the order they come out.
// Because it leaves the queue empty, a caller that drains after each event sees just what that
// event added.
std::vector<uint16_t> drain()
{
    std::vector<uint16_t> out;
    uint16_t k;
    while (kbd::pop(&k))
        out.push_back(k);
    return out;
}

// Resets before the events and not after them, since many cases stop with keys still down on
// purpose. The return value of sdl_keys_event is not looked at here; OnlyKeyboardEventsAreTaken
// checks it.
std::vector<uint16_t> run(const std::vector<Ev> &evs)
{
    reset();
    for (const Ev &v : evs)
        sdl_keys_event(to_sdl(v));
    return drain();
}

// One press of a key that types `t`, as X11 delivers it: down, text, up.
std::vector<Ev> typed(SDL_Scancode sc, const char *t, Uint16 mod = 0, SDL_Keycode sym = 0)
{
    // The text has to stand between the press and the release to match this delivery order. An
    // empty `t` still sends a text event, one with no characters in it.
    return {down(sc, mod, sym), text(t), up(sc, mod)};
}

// Joins sequences end to end into one run, so that state left by the first part, such as a dead
// key or a paste key, meets the events of the next.
std::vector<Ev> cat(std::initializer_list<std::vector<Ev>> parts)
{
    std::vector<Ev> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A key pressed and released while modifier key `m` (with state `mod`) is held.
std::vector<Ev> chord(SDL_Scancode m, Uint16 mod, SDL_Scancode sc, const char *t = nullptr, SDL_Keycode sym = 0)
{
    // The press of `m` is the one modifier key event sent, while `mod` may name more. Ctrl+Shift+A
    // sends a left Ctrl press, and its Shift shows up in the state bits alone.
    std::vector<Ev> v = {down(m, mod), down(sc, mod, sym)};
    // A null `t` sends no text event, which is how a combination arrives when the window system
    // gives no text for it.
    if (t)
        v.push_back(text(t));
    v.push_back(up(sc, mod));
    // By its own release the modifier is no longer part of the state, hence 0.
    v.push_back(up(m, 0));
    return v;
}

// Alt held while keypad keys type `digits`; Num Lock on, so X11 also sends
// each digit as text.
std::vector<Ev> alt_pad(const char *digits)
{
    // Indexed by the digit's value. A table is needed because SDL numbers keypad 0 after keypad 9,
    // so adding the digit to the code of keypad 0 would pick wrong keys.
    static const SDL_Scancode pad[10] = {SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
                                         SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7,
                                         SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};
    const Uint16 mod = KMOD_LALT | KMOD_NUM;
    std::vector<Ev> v = {down(SDL_SCANCODE_LALT, mod)};
    // Each character must be '0' to '9', as it indexes pad unchecked. Each digit makes three
    // events, so "219" gives eleven with the Alt press and release; an empty string leaves those
    // two.
    for (const char *d = digits; *d; d++) {
        char t[2] = {*d, 0};
        v.push_back(down(pad[*d - '0'], mod));
        v.push_back(text(t));
        v.push_back(up(pad[*d - '0'], mod));
    }
    // This release is the event that enters the byte, and its state keeps Num Lock but no longer
    // has Alt.
    v.push_back(up(SDL_SCANCODE_LALT, KMOD_NUM));
    return v;
}

// Each expected code has the key's scan code in the high byte and the character in the low byte:
// 0x1E61 is scan code 0x1E with 'a', 0x61. An empty list means that nothing may be queued, which
// differs from a list holding the code 0x0000.
struct Case {
    const char *name;
    std::vector<Ev> events;
    std::vector<uint16_t> codes;
};

const Uint16 LCTRL = KMOD_LCTRL, LSHIFT = KMOD_LSHIFT, LALT = KMOD_LALT, RALT = KMOD_RALT;

void check(const std::vector<Case> &cases)
{
    // EXPECT lets the remaining cases run after a failure, and the name tells which one it was.
    // The vectors are compared whole, so a missing, extra or misplaced code fails the case.
    for (const Case &c : cases)
        EXPECT_EQ(run(c.events), c.codes) << c.name;
}

// The scan code comes from the place of the key and the character from the text that follows. The
// French 2 key with é gives 0x0382: 0x03 for the key, 0x82 for é in code page 437. Text with no
// key behind it, or from a key without a PC code, gets scan code 0.
TEST(Keys, TextKeysTakeTheirCharacterFromTextInput)
{
    // The later cases fix the timing. A text key queues nothing on its press, a dead key leaves no
    // code of its own, and text that arrives after the release still gets the scan code of the key
    // that made it.
    check({
        {"a", typed(SDL_SCANCODE_A, "a"), {0x1E61}},
        {"Shift+a", chord(SDL_SCANCODE_LSHIFT, LSHIFT, SDL_SCANCODE_A, "A"), {0x1E41}},
        {"space", typed(SDL_SCANCODE_SPACE, " "), {0x3920}},
        {"Shift+1", chord(SDL_SCANCODE_LSHIFT, LSHIFT, SDL_SCANCODE_1, "!"), {0x0221}},
        {"Shift+;", chord(SDL_SCANCODE_LSHIFT, LSHIFT, SDL_SCANCODE_SEMICOLON, ":"), {0x273A}},
        {"Shift+/", chord(SDL_SCANCODE_LSHIFT, LSHIFT, SDL_SCANCODE_SLASH, "?"), {0x353F}},
        {"Shift+3", chord(SDL_SCANCODE_LSHIFT, LSHIFT, SDL_SCANCODE_3, "#"), {0x0423}},
        {"French 2 key", typed(SDL_SCANCODE_2, "\xC3\xA9", 0, 0xE9), {0x0382}},                 // é
        {"German [ key", typed(SDL_SCANCODE_LEFTBRACKET, "\xC3\xBC", 0, 0xFC), {0x1A81}},      // ü
        {"Spanish ; key", typed(SDL_SCANCODE_SEMICOLON, "\xC3\xB1", 0, 0xF1), {0x27A4}},       // ñ
        {"UK Shift+3", chord(SDL_SCANCODE_LSHIFT, LSHIFT, SDL_SCANCODE_3, "\xC2\xA3"), {0x049C}}, // £
        {"Nordic ` key", typed(SDL_SCANCODE_GRAVE, "\xC2\xBD", 0, 0xBD), {0x29AB}},            // ½
        // Greek mu and beta: the code page's micro and sharp s stand for them.
        {"Greek m key", typed(SDL_SCANCODE_M, "\xCE\xBC", 0, 0x3BC), {0x32E6}},
        {"Greek b key", typed(SDL_SCANCODE_B, "\xCE\xB2", 0, 0x3B2), {0x30E1}},
        {"a typed by a key with no PC code", typed(SDL_SCANCODE_LANG1, "a"), {0x0061}},
        {"keypad 7, Num Lock", typed(SDL_SCANCODE_KP_7, "7", KMOD_NUM), {0x4737}},
        {"keypad .", typed(SDL_SCANCODE_KP_PERIOD, ".", KMOD_NUM), {0x532E}},
        {"keypad /", typed(SDL_SCANCODE_KP_DIVIDE, "/"), {0x352F}},
        {"keypad *", typed(SDL_SCANCODE_KP_MULTIPLY, "*"), {0x372A}},
        {"keypad -", typed(SDL_SCANCODE_KP_MINUS, "-"), {0x4A2D}},
        {"Shift+keypad 7, no Num Lock", chord(SDL_SCANCODE_LSHIFT, LSHIFT, SDL_SCANCODE_KP_7, "7"), {0x4737}},
        {"dead acute, then e",
         cat({{down(SDL_SCANCODE_EQUALS, 0, 0), up(SDL_SCANCODE_EQUALS)}, typed(SDL_SCANCODE_E, "\xC3\xA9")}),
         {0x1282}},
        {"dead circumflex twice", cat({{down(SDL_SCANCODE_GRAVE, 0, 0), up(SDL_SCANCODE_GRAVE)}, typed(SDL_SCANCODE_GRAVE, "^")}),
         {0x295E}},
        {"a key whose text is still to come types nothing", {down(SDL_SCANCODE_A, 0, 'a')}, {}},
        {"text from no key (input method)", {text("x\xC3\xA9")}, {0x0078, 0x0082}},
        {"text that comes after its key is up", {down(SDL_SCANCODE_A, 0, 'a'), up(SDL_SCANCODE_A), text("a")}, {0x1E61}},
        {"two keys overlapping", {down(SDL_SCANCODE_A), text("a"), down(SDL_SCANCODE_S), text("s"), up(SDL_SCANCODE_A),
                                 up(SDL_SCANCODE_S)}, {0x1E61, 0x1F73}},
    });
}

// Dropping works per character and not per text event: in "b", emoji, "c", both letters survive
// and both carry the B key's 0x30. In the malformed text, 0xC3 wants a continuation byte that '('
// is not, so the lead byte goes and '(' is kept; 0xFF starts no sequence and goes too.
TEST(Keys, TextWithNoCodePage437FormHasNoEffect)
{
    check({
        {"emoji", typed(SDL_SCANCODE_A, "\xF0\x9F\x98\x80"), {}},
        {"CJK", {text("\xE6\x97\xA5\xE6\x9C\xAC")}, {}},
        {"euro sign", typed(SDL_SCANCODE_E, "\xE2\x82\xAC", RALT), {}},
        {"combining accent alone", {text("\xCC\x81")}, {}},
        {"emoji between letters", {down(SDL_SCANCODE_B), text("b\xF0\x9F\x98\x80" "c"), up(SDL_SCANCODE_B)}, {0x3062, 0x3063}},
        {"malformed UTF-8", {text("\xC3(\xFFz")}, {0x0028, 0x007A}},
        {"control characters in text", {text("\t\r\x7F")}, {}},
        {"emoji leaves the next key as it is", cat({{text("\xF0\x9F\x98\x80")}, typed(SDL_SCANCODE_X, "x")}), {0x2D78}},
    });
}

// Several cases set a modifier in the state without pressing its key, so the state in the event
// must be enough. The F keys move as a block: F1 is 0x3B alone, 0x54 with Shift, 0x5E with Ctrl
// and 0x68 with Alt, which makes Alt+F4 0x68 + 3 = 0x6B. Shift reverses Num Lock on the keypad.
// Ctrl+Break queues a real code whose value is 0x0000, while Pause alone queues none.
TEST(Keys, KeysWithoutTextQueueTheirBiosCodeOnKeyDown)
{
    // No key up, no text, no further key: the code is queued already.
    check({
        {"Enter", {down(SDL_SCANCODE_RETURN)}, {0x1C0D}},
        {"keypad Enter", {down(SDL_SCANCODE_KP_ENTER)}, {0x1C0D}},
        {"Backspace", {down(SDL_SCANCODE_BACKSPACE)}, {0x0E08}},
        {"Tab", {down(SDL_SCANCODE_TAB)}, {0x0F09}},
        {"Shift+Tab", {down(SDL_SCANCODE_LSHIFT, LSHIFT), down(SDL_SCANCODE_TAB, LSHIFT)}, {0x0F00}},
        {"Esc", {down(SDL_SCANCODE_ESCAPE)}, {0x011B}},
        {"F1", {down(SDL_SCANCODE_F1)}, {0x3B00}},
        {"F10", {down(SDL_SCANCODE_F10)}, {0x4400}},
        {"F11", {down(SDL_SCANCODE_F11)}, {0x8500}},
        {"F12", {down(SDL_SCANCODE_F12)}, {0x8600}},
        {"Shift+F1", {down(SDL_SCANCODE_F1, LSHIFT)}, {0x5400}},
        {"Ctrl+F1", {down(SDL_SCANCODE_F1, LCTRL)}, {0x5E00}},
        {"Alt+F4", {down(SDL_SCANCODE_F4, LALT)}, {0x6B00}},
        {"Shift+F11", {down(SDL_SCANCODE_F11, LSHIFT)}, {0x8700}},
        {"Ctrl+F12", {down(SDL_SCANCODE_F12, LCTRL)}, {0x8A00}},
        {"Alt+F12", {down(SDL_SCANCODE_F12, LALT)}, {0x8C00}},
        {"Up", {down(SDL_SCANCODE_UP)}, {0x4800}},
        {"Down", {down(SDL_SCANCODE_DOWN)}, {0x5000}},
        {"Left", {down(SDL_SCANCODE_LEFT)}, {0x4B00}},
        {"Right", {down(SDL_SCANCODE_RIGHT)}, {0x4D00}},
        {"Home", {down(SDL_SCANCODE_HOME)}, {0x4700}},
        {"End", {down(SDL_SCANCODE_END)}, {0x4F00}},
        {"PgUp", {down(SDL_SCANCODE_PAGEUP)}, {0x4900}},
        {"PgDn", {down(SDL_SCANCODE_PAGEDOWN)}, {0x5100}},
        {"Ins", {down(SDL_SCANCODE_INSERT)}, {0x5200}},
        {"Del", {down(SDL_SCANCODE_DELETE)}, {0x5300}},
        {"Shift+Up", {down(SDL_SCANCODE_UP, LSHIFT)}, {0x4800}},
        {"Ctrl+Left", {down(SDL_SCANCODE_LEFT, LCTRL)}, {0x7300}},
        {"Ctrl+Home", {down(SDL_SCANCODE_HOME, LCTRL)}, {0x7700}},
        {"Ctrl+PgUp", {down(SDL_SCANCODE_PAGEUP, LCTRL)}, {0x8400}},
        {"Ctrl+Up", {down(SDL_SCANCODE_UP, LCTRL)}, {0x8D00}},
        {"Alt+Up", {down(SDL_SCANCODE_UP, LALT)}, {0x9800}},
        {"Alt+Del", {down(SDL_SCANCODE_DELETE, LALT)}, {0xA300}},
        {"keypad 7, no Num Lock", {down(SDL_SCANCODE_KP_7)}, {0x4700}},
        {"keypad 5, no Num Lock", {down(SDL_SCANCODE_KP_5)}, {0x4C00}},
        {"Shift+keypad 8, Num Lock", {down(SDL_SCANCODE_KP_8, LSHIFT | KMOD_NUM)}, {0x4800}},
        {"Ctrl+Break", {down(SDL_SCANCODE_LCTRL, LCTRL), down(SDL_SCANCODE_PAUSE, LCTRL)}, {0x0000}},
        {"Ctrl+Scroll Lock", {down(SDL_SCANCODE_SCROLLLOCK, LCTRL)}, {0x0000}},
        {"Pause alone", {down(SDL_SCANCODE_PAUSE), up(SDL_SCANCODE_PAUSE)}, {}},
        {"modifiers and locks alone", {down(SDL_SCANCODE_LSHIFT, LSHIFT), down(SDL_SCANCODE_RCTRL, LSHIFT | KMOD_RCTRL),
                                       down(SDL_SCANCODE_CAPSLOCK), down(SDL_SCANCODE_NUMLOCKCLEAR), down(SDL_SCANCODE_LGUI)},
         {}},
    });
}

// A letter with Ctrl gives its place in the alphabet, so C is 3 and M is 13, 0x0D. The letter is
// taken from the keycode and the scan code from the place of the key: on AZERTY the key at 0x10
// types a, which makes 0x1001. Ctrl+2 has character 0 yet is a code, while Ctrl+1 has none.
TEST(Keys, CtrlCombinations)
{
    // X11 sends no text for Ctrl+letter; for Ctrl+1 it sends "1", which must not type.
    check({
        {"Ctrl+A", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_A), {0x1E01}},
        {"Ctrl+C", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_C), {0x2E03}},
        {"Ctrl+H", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_H), {0x2308}},
        {"Ctrl+J", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_J), {0x240A}},
        {"Ctrl+M", chord(SDL_SCANCODE_RCTRL, KMOD_RCTRL, SDL_SCANCODE_M), {0x320D}},
        {"Ctrl+Z", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_Z), {0x2C1A}},
        {"Ctrl+Shift+A", chord(SDL_SCANCODE_LCTRL, LCTRL | LSHIFT, SDL_SCANCODE_A), {0x1E01}},
        {"Ctrl+[", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_LEFTBRACKET), {0x1A1B}},
        {"Ctrl+\\", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_BACKSLASH), {0x2B1C}},
        {"Ctrl+]", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_RIGHTBRACKET), {0x1B1D}},
        {"Ctrl+6", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_6), {0x071E}},
        {"Ctrl+-", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_MINUS, "-"), {0x0C1F}},
        {"Ctrl+2", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_2), {0x0300}},
        {"Ctrl+1 has no code", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_1, "1"), {}},
        {"Ctrl+Enter", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_RETURN), {0x1C0A}},
        {"Ctrl+Backspace", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_BACKSPACE), {0x0E7F}},
        {"Ctrl+Space", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_SPACE), {0x3920}},
        // AZERTY: the key in the US Q place types a.
        {"Ctrl+A on AZERTY", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_Q, nullptr, 'a'), {0x1001}},
    });
}

// Alt combinations have character 0, so the scan byte alone tells them apart. The digit row moves
// up by 0x76 to keep clear of other keys: 1 goes from 0x02 to 0x78 and = from 0x0D to 0x83. With
// right Alt the press alone does not decide; the text that follows does. If another key goes down
// first, the waiting key is settled as Alt and keeps its place ahead of the new one.
TEST(Keys, AltCombinations)
{
    // X11 sends the key's own text with Alt; it must not type as well.
    check({
        {"Alt+A", chord(SDL_SCANCODE_LALT, LALT, SDL_SCANCODE_A, "a"), {0x1E00}},
        {"Alt+Shift+A", chord(SDL_SCANCODE_LALT, LALT | LSHIFT, SDL_SCANCODE_A, "A"), {0x1E00}},
        {"Alt+1", chord(SDL_SCANCODE_LALT, LALT, SDL_SCANCODE_1, "1"), {0x7800}},
        {"Alt+=", chord(SDL_SCANCODE_LALT, LALT, SDL_SCANCODE_EQUALS, "="), {0x8300}},
        {"Alt+Esc", chord(SDL_SCANCODE_LALT, LALT, SDL_SCANCODE_ESCAPE), {0x0100}},
        {"Alt+Backspace", chord(SDL_SCANCODE_LALT, LALT, SDL_SCANCODE_BACKSPACE), {0x0E00}},
        {"Alt+Tab", chord(SDL_SCANCODE_LALT, LALT, SDL_SCANCODE_TAB), {0xA500}},
        {"Ctrl+Alt+A", chord(SDL_SCANCODE_LALT, LALT | LCTRL, SDL_SCANCODE_A), {0x1E00}},
        // US right Alt: its text is the key's own character, so it is Alt.
        {"right Alt+A, US", chord(SDL_SCANCODE_RALT, RALT, SDL_SCANCODE_A, "a"), {0x1E00}},
        {"right Alt+Ctrl+A, no text", chord(SDL_SCANCODE_RALT, RALT | LCTRL, SDL_SCANCODE_A), {0x1E00}},
        {"right Alt+F1", {down(SDL_SCANCODE_F1, RALT)}, {0x6800}},
        // A second key goes down before the first's text settled it as Alt.
        {"right Alt+A, S down before A's text",
         {down(SDL_SCANCODE_RALT, RALT), down(SDL_SCANCODE_A, RALT, 'a'), down(SDL_SCANCODE_S, RALT, 's'), text("s"),
          up(SDL_SCANCODE_S, RALT), up(SDL_SCANCODE_A, RALT), up(SDL_SCANCODE_RALT)},
         {0x1E00, 0x1F00}},
    });
}

// Text that differs from the key's own character makes right Alt an AltGr, and the text is typed
// with the key's scan code. The French 3 key must type # even though a US keyboard has # on that
// same key. The euro sign has no code page 437 byte, and the key must not fall back to Alt+E
// either. After a typed @, right Alt still works as Alt for F1.
TEST(Keys, AltGrTypesText)
{
    check({
        {"AltGr+Q, German (X11: right Alt)", chord(SDL_SCANCODE_RALT, RALT, SDL_SCANCODE_Q, "@"), {0x1040}},
        {"AltGr+7, German", chord(SDL_SCANCODE_RALT, RALT, SDL_SCANCODE_7, "{"), {0x087B}},
        {"AltGr+3, French: # (the US Shift+3)", chord(SDL_SCANCODE_RALT, RALT, SDL_SCANCODE_3, "#", '"'), {0x0423}},
        {"AltGr as Ctrl+right Alt (Windows)", chord(SDL_SCANCODE_RALT, RALT | LCTRL, SDL_SCANCODE_Q, "@"), {0x1040}},
        {"AltGr as Ctrl+right Alt, ü", chord(SDL_SCANCODE_RALT, RALT | LCTRL, SDL_SCANCODE_Y, "\xC3\xBC"), {0x1581}},
        {"AltGr as mode switch", chord(SDL_SCANCODE_MODE, KMOD_MODE, SDL_SCANCODE_Q, "@"), {0x1040}},
        {"AltGr+5 typing ½", chord(SDL_SCANCODE_RALT, RALT, SDL_SCANCODE_5, "\xC2\xBD"), {0x06AB}},
        {"AltGr+E typing €", chord(SDL_SCANCODE_RALT, RALT, SDL_SCANCODE_E, "\xE2\x82\xAC"), {}},
        {"AltGr+Q then F1", {down(SDL_SCANCODE_RALT, RALT), down(SDL_SCANCODE_Q, RALT, 'q'), text("@"),
                             down(SDL_SCANCODE_F1, RALT)}, {0x1040, 0x6800}},
    });
}

// The digits build a decimal number that is kept to one byte and queued with scan code 0: 321 -
// 256 = 65, 0x41. A result of 0 enters nothing, so 256 behaves like 0.
TEST(Keys, AltNumpadEntersAByte)
{
    // With Num Lock off no text comes along, so the digits have to be read from the keys. Any
    // number begun is dropped by a key that is not a digit: after 6, then A, then 5, the entry is
    // 5 and not 65.
    check({
        {"Alt+219", alt_pad("219"), {0x00DB}},
        {"Alt+65", alt_pad("65"), {0x0041}},
        {"Alt+130", alt_pad("130"), {0x0082}},
        {"Alt+321 wraps to 65", alt_pad("321"), {0x0041}},
        {"Alt+0 enters nothing", alt_pad("0"), {}},
        {"Alt+256 enters nothing", alt_pad("256"), {}},
        {"Alt alone", alt_pad(""), {}},
        {"Num Lock off",
         {down(SDL_SCANCODE_LALT, LALT), down(SDL_SCANCODE_KP_6, LALT), up(SDL_SCANCODE_KP_6, LALT),
          down(SDL_SCANCODE_KP_5, LALT), up(SDL_SCANCODE_KP_5, LALT), up(SDL_SCANCODE_LALT)},
         {0x0041}},
        {"held digit does not repeat",
         {down(SDL_SCANCODE_LALT, LALT), down(SDL_SCANCODE_KP_6, LALT), rep(SDL_SCANCODE_KP_6, LALT),
          rep(SDL_SCANCODE_KP_6, LALT), up(SDL_SCANCODE_KP_6, LALT), down(SDL_SCANCODE_KP_5, LALT),
          up(SDL_SCANCODE_KP_5, LALT), up(SDL_SCANCODE_LALT)},
         {0x0041}},
        {"another key starts the number again",
         {down(SDL_SCANCODE_LALT, LALT), down(SDL_SCANCODE_KP_6, LALT), down(SDL_SCANCODE_A, LALT), text("a"),
          up(SDL_SCANCODE_A, LALT), down(SDL_SCANCODE_KP_5, LALT), up(SDL_SCANCODE_LALT)},
         {0x1E00, 0x0005}},
        {"grey arrows are not digits",
         {down(SDL_SCANCODE_LALT, LALT), down(SDL_SCANCODE_UP, LALT), up(SDL_SCANCODE_LALT)}, {0x9800}},
        {"focus lost drops the entry",
         {down(SDL_SCANCODE_LALT, LALT), down(SDL_SCANCODE_KP_6, LALT), down(SDL_SCANCODE_KP_5, LALT), focus_lost(),
          up(SDL_SCANCODE_LALT)},
         {}},
        {"nothing before Alt is up",
         {down(SDL_SCANCODE_LALT, LALT), down(SDL_SCANCODE_KP_6, LALT), down(SDL_SCANCODE_KP_5, LALT)}, {}},
    });
}

// Each repeat is matched with its own text, and the modifiers are read afresh from each event.
// That is why H held past the release of Ctrl changes from 0x2308 to 0x2368, a plain h.
TEST(Keys, RepeatsGiveOneKeyEach)
{
    // X11 repeats both the key down and its text.
    check({
        {"a held",
         {down(SDL_SCANCODE_A), text("a"), rep(SDL_SCANCODE_A), text("a"), rep(SDL_SCANCODE_A), text("a"), up(SDL_SCANCODE_A)},
         {0x1E61, 0x1E61, 0x1E61}},
        {"Backspace held", {down(SDL_SCANCODE_BACKSPACE), rep(SDL_SCANCODE_BACKSPACE), rep(SDL_SCANCODE_BACKSPACE)},
         {0x0E08, 0x0E08, 0x0E08}},
        {"Right held", {down(SDL_SCANCODE_RIGHT), rep(SDL_SCANCODE_RIGHT), up(SDL_SCANCODE_RIGHT)}, {0x4D00, 0x4D00}},
        {"Alt+A held",
         {down(SDL_SCANCODE_LALT, LALT), down(SDL_SCANCODE_A, LALT), text("a"), rep(SDL_SCANCODE_A, LALT), text("a")},
         {0x1E00, 0x1E00}},
        {"AltGr+Q held",
         {down(SDL_SCANCODE_RALT, RALT), down(SDL_SCANCODE_Q, RALT), text("@"), rep(SDL_SCANCODE_Q, RALT), text("@")},
         {0x1040, 0x1040}},
        {"Ctrl+H held, Ctrl let go, h held on",
         {down(SDL_SCANCODE_LCTRL, LCTRL), down(SDL_SCANCODE_H, LCTRL), rep(SDL_SCANCODE_H, LCTRL), up(SDL_SCANCODE_LCTRL),
          rep(SDL_SCANCODE_H), text("h")},
         {0x2308, 0x2308, 0x2368}},
        {"é held", {down(SDL_SCANCODE_2, 0, 0xE9), text("\xC3\xA9"), rep(SDL_SCANCODE_2, 0, 0xE9), text("\xC3\xA9")},
         {0x0382, 0x0382}},
    });
}

// Grey keys carry 0xE0 in the high byte, which keeps keypad Enter, 0xE01C, apart from Enter, 0x1C.
// F11 and F12 come out here as 0x85 and 0x86, where the Linux table below gives 0x57 and 0x58;
// NeutralLayerDirectly shows that 0x57 also ends up as F11's 0x8500.
TEST(Keys, ScanCodesOfSdlKeys)
{
    struct { SDL_Scancode sc; unsigned scan; } table[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_BACKSLASH, 0x2B},
        {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x85}, {SDL_SCANCODE_F12, 0x86},
        {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_UP, 0xE048}, {SDL_SCANCODE_KP_ENTER, 0xE01C},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_RALT, 0xE038}, {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const auto &t : table)
        EXPECT_EQ(sdl_keys_scan(t.sc), t.scan) << SDL_GetScancodeName(t.sc);
    // One past the last scancode and one below the first: both must give 0, the same answer as for
    // an unknown key, and not index outside a table.
    EXPECT_EQ(sdl_keys_scan(SDL_NUM_SCANCODES), 0u);
    EXPECT_EQ(sdl_keys_scan(-1), 0u);
}

// Linux input codes, as a Wayland compositor sends them: the main block,
// keypad and F keys are the PC's own make codes, the grey keys its E0 ones.
TEST(Keys, ScanCodesOfLinuxKeys)
{
    // Codes up to 83 match the make codes unchanged, while the grey keys from 96 on need a
    // mapping. Codes without a key here, such as 0, 84, 85 and 240, give 0.
    struct { unsigned code, scan; } table[] = {
        {1, 0x01},   {2, 0x02},   {14, 0x0E},  {28, 0x1C},  {30, 0x1E},  {56, 0x38},  {57, 0x39},
        {59, 0x3B},  {71, 0x47},  {83, 0x53},  {84, 0},     {85, 0},     {86, 0x56},  {87, 0x57},
        {88, 0x58},  {89, 0x73},  {96, 0xE01C}, {97, 0xE01D}, {98, 0xE035}, {99, 0xE037}, {100, 0xE038},
        {102, 0xE047}, {103, 0xE048}, {108, 0xE050}, {111, 0xE053}, {119, 0xE046}, {125, 0xE05B},
        {127, 0xE05D}, {0, 0},     {240, 0},
    };
    for (const auto &t : table)
        EXPECT_EQ(evdev_keys_scan(t.code), t.scan) << t.code;
}

// The return value tells whether an event belonged to the keyboard. Text still being composed does
// belong to it but queues nothing, so the "a" is absent from the codes at the end. The "b" has
// scan code 0, since F1 was not waiting for any text.
TEST(Keys, OnlyKeyboardEventsAreTaken)
{
    reset();
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    EXPECT_FALSE(sdl_keys_event(e));
    e.type = SDL_QUIT;
    EXPECT_FALSE(sdl_keys_event(e));
    e.type = SDL_TEXTEDITING;
    std::strcpy(e.edit.text, "a");
    EXPECT_TRUE(sdl_keys_event(e));
    EXPECT_TRUE(sdl_keys_event(to_sdl(down(SDL_SCANCODE_F1))));
    EXPECT_TRUE(sdl_keys_event(to_sdl(up(SDL_SCANCODE_F1))));
    EXPECT_TRUE(sdl_keys_event(to_sdl(text("b"))));
    EXPECT_EQ(drain(), (std::vector<uint16_t>{0x3B00, 0x0062}));
}

// to_sdl always leaves a terminator, so this event is built by hand with the whole field filled.
// Reading has to stop at the field's size, which gives one code for each byte and nothing from
// beyond it.
TEST(Keys, TextFieldWithoutTerminatorIsCut)
{
    reset();
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    std::memset(e.text.text, 'q', sizeof e.text.text);
    sdl_keys_event(e);
    // The parentheses matter: they make a vector of that many copies of 0x0071, where braces would
    // make a list of two elements.
    EXPECT_EQ(drain(), std::vector<uint16_t>(sizeof e.text.text, 0x0071));
}

// Arbitrary events: each adds at most what it can account for, a key down or
// up two keys (its own and a right-Alt key still unsettled, or an Alt+keypad
// byte), a text one key a code point; nothing else adds any.
TEST(Keys, ArbitraryEventsAddNoMoreThanTheyCarry)
{
    // The one reset in this test. Held keys, unsettled right Alt keys and half-entered numbers are
    // meant to carry over from one event to the next.
    reset();
    // A fixed seed makes the sequence the same in each run, so the event number in a failure
    // message is enough to find it again.
    std::mt19937 rng(12345);
    static const SDL_Scancode pool[] = {
        SDL_SCANCODE_A, SDL_SCANCODE_Q, SDL_SCANCODE_1, SDL_SCANCODE_RETURN, SDL_SCANCODE_F1, SDL_SCANCODE_UP,
        SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_9, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDL_SCANCODE_LCTRL,
        SDL_SCANCODE_LSHIFT, SDL_SCANCODE_PAUSE, SDL_SCANCODE_SPACE, SDL_SCANCODE_KP_DIVIDE};
    // texts, points and bytes_of run in parallel, and the range of `t` below is their length. An
    // added text needs an entry in all three and a larger range.
    static const char *texts[] = {"a", "@", "\xC3\xA9", "\xF0\x9F\x98\x80", "ab", "2", "\xE6\x97\xA5"};
    // Counts code points and not bytes: é takes two bytes in UTF-8 but counts once, and "ab"
    // counts twice.
    static const int points[] = {1, 1, 1, 1, 2, 1, 1};
    // What each text can queue: its code page 437 bytes (the emoji and the
    // CJK character have none).
    static const std::string bytes_of[] = {"a", "@", "\x82", "", "ab", "2", ""};
    for (int i = 0; i < 20000; i++) {
        int k = (int)(rng() % 3);
        int t = -1;
        SDL_Event e;
        int allowed;
        if (k < 2) {
            // About one key in eight is drawn from 0 to 599, which goes past SDL_NUM_SCANCODES, so
            // scancodes outside SDL's range are fed in as well.
            SDL_Scancode sc = rng() % 8 ? pool[rng() % (sizeof pool / sizeof pool[0])] : (SDL_Scancode)(rng() % 600);
            // The modifier bits are random and need not agree with the keys that are down. Three
            // times in four the keycode is 0, which to_sdl turns into the US one.
            e = to_sdl(k == 0 ? Ev{rng() % 4 ? Ev::DOWN : Ev::REPEAT, sc, (Uint16)rng(), (SDL_Keycode)(rng() % 4 ? 0 : rng()), {}}
                              : up(sc, (Uint16)rng()));
            allowed = 2;
        } else {
            t = (int)(rng() % 7);
            e = to_sdl(text(texts[t]));
            allowed = points[t];
        }
        sdl_keys_event(e);
        // Emptying the queue after each event ties the codes to the event that added them, and
        // also keeps the queue from filling up over the 20000 rounds.
        std::vector<uint16_t> added = drain();
        ASSERT_LE((int)added.size(), allowed) << "event " << i;
        // A text queues its own bytes, or settles a right-Alt key before it
        // as an Alt combination: character 0, or Alt+Space's 0x3920.
        for (uint16_t code : added) {
            // For key events t is -1 and the content goes unchecked; they are held to the count
            // alone. For é the character must be 0x82, and for the emoji, whose entry is empty,
            // any character other than 0 fails.
            if (t >= 0 && (code & 0xFF) != 0 && code != 0x3920) {
                ASSERT_NE(bytes_of[t].find((char)(code & 0xFF)), std::string::npos)
                    << "event " << i << ": text \"" << texts[t] << "\" queued " << std::hex << code;
            }
        }
    }
}

// These calls go to kbd without SDL in between, using scan codes and kbd's own modifier bits.
// AltGr has to win over the Ctrl and Alt reported with it, giving one 0x1040, and the "a" after
// Ctrl+A must add nothing to 0x1E01.
TEST(Keys, NeutralLayerDirectly)
{
    // The web page feeds the same layer with its own key identities.
    reset();
    kbd::key_down(0x57, 0);               // F11 by its make code
    kbd::key_down(0xE048, kbd::MOD_ALT);  // grey Up
    kbd::key_down(0x10, kbd::MOD_ALTGR | kbd::MOD_CTRL | kbd::MOD_ALT, false, 'q');
    kbd::text_char('@');                  // AltGr+Q with Ctrl and Alt reported too
    kbd::key_up(0x10, 0);
    kbd::key_down(0x1E, kbd::MOD_CTRL);
    kbd::text("a");                       // a browser reports the key's character with Ctrl
    EXPECT_EQ(drain(), (std::vector<uint16_t>{0x8500, 0x9800, 0x1040, 0x1E01}));
}

// V is found by the keycode, so the period key counts as V where the layout puts it there. Adding
// Alt makes it an ordinary Alt combination again, 0x2F00. With the Cmd key held, other keys leave
// no code and their text is swallowed too. The last case checks that this swallowing does not
// carry over to the next key.
TEST(Keys, PasteKeysAndMetaQueueNothing)
{
    // No video subsystem here, so the clipboard SDL reads is empty: the keys
    // themselves must leave no code (Ctrl+V was SYN, 22) and no letter.
    const Uint16 LGUI = KMOD_LGUI;
    check({
        {"Ctrl+V", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_V), {}},
        {"Ctrl+Shift+V", chord(SDL_SCANCODE_LCTRL, LCTRL | LSHIFT, SDL_SCANCODE_V), {}},
        {"Ctrl+V on a layout with V elsewhere", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_PERIOD, nullptr, 'v'), {}},
        {"Shift+Insert", chord(SDL_SCANCODE_LSHIFT, LSHIFT, SDL_SCANCODE_INSERT), {}},
        {"Cmd+V, with the text X11 may send", chord(SDL_SCANCODE_LGUI, LGUI, SDL_SCANCODE_V, "v"), {}},
        {"Cmd+R and Cmd+F1", cat({chord(SDL_SCANCODE_LGUI, LGUI, SDL_SCANCODE_R, "r"), chord(SDL_SCANCODE_LGUI, LGUI, SDL_SCANCODE_F1)}), {}},
        {"Insert alone is still a key", typed(SDL_SCANCODE_INSERT, ""), {0x5200}},
        {"Ctrl+Insert is still a key", chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_INSERT), {0x9200}},
        {"Ctrl+Alt+V is no paste", chord(SDL_SCANCODE_LCTRL, LCTRL | LALT, SDL_SCANCODE_V), {0x2F00}},
        {"typing goes on after a paste key", cat({chord(SDL_SCANCODE_LCTRL, LCTRL, SDL_SCANCODE_V), typed(SDL_SCANCODE_A, "a")}), {0x1E61}},
    });
}

// The paste stops at the first line break, and the break itself is not typed, so pasting never
// confirms an answer. Tabs and other control characters are left out, and the text around them
// closes up.
TEST(Keys, PastedTextTypesIntoOneAnswer)
{
    // Exactly the limit, so that one more character shows the cut. With an emoji in front the
    // result must still be 80 letters; if the dropped emoji counted, there would be 79.
    const std::string eighty(80, 'a');
    struct {
        const char *name;
        std::string clip;
        std::string typed; // code page 437 bytes
    } cases[] = {
        {"plain", "Morvane", "Morvane"},
        {"code page 437, the rest dropped", "Jos\xC3\xA9 \xC2\xBD\xF0\x9F\x98\x80\xE6\xBC\xA2!", "Jos\x82 \xAB!"},
        {"controls dropped", "a\tb\x1B\x7F" "c", "abc"},
        {"LF ends it", "first\nsecond", "first"},
        {"CR LF ends it", "first\r\nsecond", "first"},
        {"line separator ends it", "one\xE2\x80\xA8two", "one"},
        {"a line break first leaves nothing", "\nall", ""},
        {"80 characters at most", eighty + "bcd", eighty},
        {"dropped characters do not count", "\xF0\x9F\x98\x80" + eighty + "b", eighty},
        {"malformed UTF-8 skipped", "a\xFF\xC3" "b", "ab"},
    };
    for (const auto &c : cases) {
        reset();
        kbd::paste(c.clip.c_str());
        std::string got;
        // Keeps the character half of each code, since the scan codes given to pasted characters
        // are not what this test is about.
        for (uint16_t k : drain())
            got += (char)(k & 0xFF);
        EXPECT_EQ(got, c.typed) << c.name;
    }
    reset();
    // 0x2F is the V key and 0xE052 the grey Insert. AltGr rules a paste out even with Ctrl set,
    // because AltGr with Ctrl can be how a character is typed. A character given as the third
    // argument overrides the place of the key.
    EXPECT_TRUE(kbd::is_paste(0x2F, kbd::MOD_CTRL));
    EXPECT_TRUE(kbd::is_paste(0x2F, kbd::MOD_META));
    EXPECT_TRUE(kbd::is_paste(0xE052, kbd::MOD_SHIFT));
    EXPECT_FALSE(kbd::is_paste(0x2F, 0));
    EXPECT_FALSE(kbd::is_paste(0x2F, kbd::MOD_CTRL | kbd::MOD_ALTGR));
    EXPECT_FALSE(kbd::is_paste(0x2F, kbd::MOD_CTRL, 'q')); // V's place on AZERTY-like layouts
}

// -1 stands for no code, because 0 is taken: Ctrl+Break queues 0x0000. The function works from
// scan code and modifiers alone, with no text, so Shift with the A key gives the US letter,
// 0x1E41.
TEST(Keys, BiosCodeHasNoneWhereTheBiosHasNone)
{
    EXPECT_EQ(kbd::bios_code(0x02, kbd::MOD_CTRL), -1);    // Ctrl+1
    EXPECT_EQ(kbd::bios_code(0xE046, 0), -1);              // Pause
    EXPECT_EQ(kbd::bios_code(0xE037, 0), -1);              // Print Screen
    EXPECT_EQ(kbd::bios_code(0xE037, kbd::MOD_CTRL), 0x7200);
    EXPECT_EQ(kbd::bios_code(0x2A, 0), -1);                // Shift itself
    // Compare keypad + on the next line: it is no digit, so with Alt it has a code of its own,
    // while 7 has to be left for the number being entered.
    EXPECT_EQ(kbd::bios_code(0x47, kbd::MOD_ALT), -1);     // Alt+keypad digit: part of a number
    EXPECT_EQ(kbd::bios_code(0x4E, kbd::MOD_ALT), 0x4E00);
    EXPECT_EQ(kbd::bios_code(0xE035, kbd::MOD_CTRL), 0x9500);
    EXPECT_EQ(kbd::bios_code(0xE01C, kbd::MOD_ALT), 0xA600);
    EXPECT_EQ(kbd::bios_code(0x1E, kbd::MOD_SHIFT), 0x1E41);
}

} // namespace

// Bytes 128 to 255 against the characters a DOS screen shows for them,
// written out here on their own, both ways.
TEST(CodePage437, UpperHalfBothWays)
{
    // Indexed by the byte less 128, so the first entry belongs to 0x80 and the last to 0xFF.
    static const uint16_t upper[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
        0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
        0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
        0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
        0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
        0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
        0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
        0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
        0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
    };
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256. The
    // cast in the call brings it back to a byte.
    for (int b = 128; b < 256; b++) {
        EXPECT_EQ(cp437::to_unicode((uint8_t)b), upper[b - 128]) << "byte " << b;
        // The way back has to return the same byte for the character listed here. Other characters
        // may share a byte: the Greek mu typed in the tests above, U+03BC, also becomes 0xE6,
        // whose listed character is the micro sign, U+00B5.
        EXPECT_EQ(cp437::from_unicode(upper[b - 128]), b) << "U+" << std::hex << upper[b - 128];
    }
}
