// SDL keyboard events to the neutral keyboard layer. SDL scancodes are USB
// usage codes; here they become PC scan codes, and SDL's modifier state the
// layer's MOD_ bits. What a key then queues is decided in keyboard.cpp.
#include "x11/keys.h"
#include "machine/keyboard.h"

#include <cstring>

namespace {

// PC scan codes by SDL scancode, 0 where the PC keyboard has no such key.
struct ScanTable {
    unsigned short scan_of[SDL_NUM_SCANCODES] = {};
    ScanTable();
};

ScanTable::ScanTable()
{
    // Letters A..Z.
    static const unsigned char letters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; i++)
        scan_of[SDL_SCANCODE_A + i] = letters[i];
    for (int i = 0; i < 10; i++) // 1..9, 0
        scan_of[SDL_SCANCODE_1 + i] = (unsigned short)(0x02 + i);
    for (int i = 0; i < 10; i++)
        scan_of[SDL_SCANCODE_F1 + i] = (unsigned short)(0x3B + i);

    static const struct { SDL_Scancode sc; unsigned short scan; } rest[] = {
        {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
        {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
        {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
        {SDL_SCANCODE_F11, 0x85}, {SDL_SCANCODE_F12, 0x86},
        {SDL_SCANCODE_PRINTSCREEN, 0xE037}, {SDL_SCANCODE_SYSREQ, 0x54},
        {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0xE046},
        {SDL_SCANCODE_INSERT, 0xE052}, {SDL_SCANCODE_HOME, 0xE047}, {SDL_SCANCODE_PAGEUP, 0xE049},
        {SDL_SCANCODE_DELETE, 0xE053}, {SDL_SCANCODE_END, 0xE04F}, {SDL_SCANCODE_PAGEDOWN, 0xE051},
        {SDL_SCANCODE_RIGHT, 0xE04D}, {SDL_SCANCODE_LEFT, 0xE04B}, {SDL_SCANCODE_DOWN, 0xE050},
        {SDL_SCANCODE_UP, 0xE048}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
        {SDL_SCANCODE_KP_DIVIDE, 0xE035}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0xE01C},
        {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
        {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
        {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
        {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_KP_COMMA, 0x7E},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_APPLICATION, 0xE05D},
        {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
        {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_LGUI, 0xE05B}, {SDL_SCANCODE_RCTRL, 0xE01D}, {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_RALT, 0xE038}, {SDL_SCANCODE_RGUI, 0xE05C}, {SDL_SCANCODE_MODE, 0xE038},
    };
    for (const auto &r : rest)
        scan_of[r.sc] = r.scan;
}

} // namespace

unsigned sdl_keys_scan(int sc)
{
    static const ScanTable table;
    return sc >= 0 && sc < SDL_NUM_SCANCODES ? table.scan_of[sc] : 0;
}

unsigned sdl_keys_mods(uint16_t mod)
{
    unsigned m = 0;
    if (mod & KMOD_SHIFT)
        m |= kbd::MOD_SHIFT;
    if (mod & KMOD_CTRL)
        m |= kbd::MOD_CTRL;
    if (mod & KMOD_LALT)
        m |= kbd::MOD_ALT;
    // On X11 the AltGr of European layouts arrives as right Alt; only the
    // text it types tells it from Alt.
    if (mod & KMOD_RALT)
        m |= kbd::MOD_RALT;
    if (mod & KMOD_MODE)
        m |= kbd::MOD_ALTGR;
    if (mod & KMOD_NUM)
        m |= kbd::MOD_NUMLOCK;
    if (mod & KMOD_GUI)
        m |= kbd::MOD_META;
    return m;
}

namespace {
bool (*clipboard_reader)(std::string *) = nullptr;
}

void sdl_keys_clipboard(bool (*read)(std::string *text)) { clipboard_reader = read; }

bool sdl_keys_event(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym &k = e.key.keysym;
        unsigned scan = sdl_keys_scan(k.scancode);
        unsigned mods = sdl_keys_mods(k.mod);
        if (e.type == SDL_KEYUP) {
            kbd::key_up(scan, mods);
        } else {
            // Keycodes that are characters are the key's unmodified one.
            uint32_t base = (k.sym & SDLK_SCANCODE_MASK) ? 0 : (uint32_t)k.sym;
            kbd::key_down(scan, mods, e.key.repeat != 0, base);
            if (kbd::is_paste(scan, mods, base)) {
                std::string own;
                if (clipboard_reader && clipboard_reader(&own)) {
                    kbd::paste(own.c_str());
                } else if (char *clip = SDL_GetClipboardText()) {
                    // Without a video subsystem (the tests) it is empty.
                    kbd::paste(clip);
                    SDL_free(clip);
                }
            }
        }
        return true;
    }
    case SDL_TEXTINPUT: {
        char text[SDL_TEXTINPUTEVENT_TEXT_SIZE + 1];
        std::memcpy(text, e.text.text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
        text[SDL_TEXTINPUTEVENT_TEXT_SIZE] = 0;
        kbd::text(text);
        return true;
    }
    case SDL_TEXTEDITING:
        // An input method's text before it is committed: not typed yet.
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            kbd::release_all();
        return false;
    default:
        return false;
    }
}
