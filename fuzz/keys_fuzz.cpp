// The key mapping fed arbitrary SDL keyboard events, one at a time: nothing
// crashes, each event queues no more codes than it can stand for, text queues
// only code-page 437 images of its own characters, and the keys with fixed
// BIOS characters (Enter, Backspace, Tab, Esc, Ctrl+letter, arrows and
// function keys) queue exactly those; Ctrl+V pastes instead.
#include "fuzz_display.h"
#include "machine/cp437.h"
#include "machine/keyboard.h"
#include "x11/keys.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "keys_fuzz: %s\n", what.c_str());
    std::abort();
}

std::string hex(unsigned v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
}

struct Input {
    const uint8_t *p;
    size_t left;
    bool take(void *out, size_t n)
    {
        if (left < n)
            return false;
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
};

// The code points of a UTF-8 text, decoded here on their own.
std::vector<uint32_t> code_points(const char *s)
{
    std::vector<uint32_t> out;
    const unsigned char *p = (const unsigned char *)s;
    while (*p) {
        int n = *p < 0x80 ? 0 : (*p & 0xE0) == 0xC0 ? 1 : (*p & 0xF0) == 0xE0 ? 2 : (*p & 0xF8) == 0xF0 ? 3 : -1;
        if (n < 0) {
            p++;
            continue;
        }
        uint32_t cp = n == 0 ? *p : *p & (0x3F >> n);
        p++;
        // A byte that does not continue the sequence starts the next one.
        int i = 0;
        for (; i < n && (*p & 0xC0) == 0x80; i++, p++)
            cp = cp << 6 | (*p & 0x3F);
        if (i == n)
            out.push_back(cp);
    }
    return out;
}

std::vector<uint16_t> drain()
{
    std::vector<uint16_t> got;
    uint16_t k;
    while (kbd::pop(&k))
        got.push_back(k);
    return got;
}

// The character a key with no modifiers must give, or -1 when it has none of
// its own here; 0 for keys that give code 0 (arrows, function keys).
int fixed_char(SDL_Scancode sc)
{
    switch (sc) {
    case SDL_SCANCODE_RETURN: return 13;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_UP: case SDL_SCANCODE_DOWN: case SDL_SCANCODE_LEFT: case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_HOME: case SDL_SCANCODE_END: case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_INSERT: case SDL_SCANCODE_DELETE:
        return 0;
    default:
        if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
            return 0;
        return -1;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The code page's table read both ways gives back every printable byte
    // (127, the house, is DEL to text input and not taken from it).
    for (int b = 32; b < 255; b++) {
        uint32_t u = cp437::to_unicode((uint8_t)b);
        if (b != 127 && cp437::from_unicode(u) != b)
            fail("code page 437 byte " + std::to_string(b) + " does not come back from U+" + hex(u));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kbd::release_all();
    kbd::clear();
    Input in{data, size};
    uint8_t type;
    while (in.take(&type, 1)) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        int kind = type % 6;
        uint16_t sc = 0, mod = 0;
        uint8_t flags = 0;
        std::vector<uint32_t> text;
        if (kind <= 1) {
            uint32_t sym;
            if (!in.take(&sc, 2) || !in.take(&mod, 2) || !in.take(&flags, 1) || !in.take(&sym, 4))
                break;
            sc %= SDL_NUM_SCANCODES;
            e.type = kind == 0 ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = kind == 0 ? SDL_PRESSED : SDL_RELEASED;
            e.key.repeat = flags & 1;
            e.key.keysym.scancode = (SDL_Scancode)sc;
            e.key.keysym.mod = mod;
            // Mostly the key's own US symbol, sometimes anything at all.
            if (flags & 2)
                e.key.keysym.sym = (SDL_Keycode)sym;
            else if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
                e.key.keysym.sym = 'a' + (sc - SDL_SCANCODE_A);
            else
                e.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(sc);
            if (sc == SDL_SCANCODE_RETURN) e.key.keysym.sym = SDLK_RETURN;
            if (sc == SDL_SCANCODE_BACKSPACE) e.key.keysym.sym = SDLK_BACKSPACE;
            if (sc == SDL_SCANCODE_TAB) e.key.keysym.sym = SDLK_TAB;
            if (sc == SDL_SCANCODE_ESCAPE) e.key.keysym.sym = SDLK_ESCAPE;
        } else if (kind <= 3) {
            uint8_t n;
            if (!in.take(&n, 1))
                break;
            n %= 32;
            char *dst = kind == 2 ? e.text.text : e.edit.text;
            if (!in.take(dst, n))
                break;
            dst[n] = 0;
            e.type = kind == 2 ? SDL_TEXTINPUT : SDL_TEXTEDITING;
            text = code_points(dst);
        } else if (kind == 4) {
            // Focus lost, as the window reports it.
            kbd::release_all();
            continue;
        } else {
            e.type = SDL_MOUSEMOTION;
        }

        bool taken = sdl_keys_event(e);
        std::vector<uint16_t> got = drain();
        if (taken != (kind <= 3))
            fail(std::string("event of kind ") + std::to_string(kind) + (taken ? " taken" : " not taken"));

        switch (kind) {
        case 0:
        case 1: {
            // A key settles at most the right-Alt key before it and adds its own.
            if (got.size() > 2)
                fail(std::to_string(got.size()) + " codes from one key event");
            // No modifiers, or Ctrl alone (lock keys aside): fixed characters.
            unsigned mods = mod & ~(KMOD_NUM | KMOD_CAPS | KMOD_SCROLL);
            int want = -1;
            if (kind == 0 && mods == 0)
                want = fixed_char((SDL_Scancode)sc);
            bool ctrl_letter = kind == 0 && (mods == KMOD_LCTRL || mods == KMOD_RCTRL) && !(flags & 2) &&
                               sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z;
            if (ctrl_letter && sc != SDL_SCANCODE_V)
                want = 1 + (sc - SDL_SCANCODE_A);
            // Ctrl+V pastes; with no video subsystem the clipboard is empty.
            for (uint16_t c : got)
                if (ctrl_letter && sc == SDL_SCANCODE_V && c == 0x2F16)
                    fail("Ctrl+V queued SYN");
            if (want >= 0) {
                if (got.empty())
                    fail("scancode " + std::to_string(sc) + " mod " + hex(mod) + " queued nothing");
                if ((got.back() & 0xFF) != want)
                    fail("scancode " + std::to_string(sc) + " mod " + hex(mod) + " queued " +
                         hex(got.back()) + ", want character " + std::to_string(want));
            }
            break;
        }
        case 2: {
            // Text: at most one code a character, plus one settled right-Alt
            // key, an Alt combination: character 0, or Alt+Space, which the
            // BIOS gives as 0x3920. Every other code is the code-page 437
            // byte of one of the text's characters, in their order.
            if (got.size() > text.size() + 1)
                fail(std::to_string(got.size()) + " codes from " + std::to_string(text.size()) + " characters");
            size_t at = 0;
            int settled = 0;
            for (uint16_t k : got) {
                unsigned c = k & 0xFF;
                if (c != 0 && c < 32)
                    fail("text queued control code " + hex(k));
                size_t next = at;
                while (c != 0 && next < text.size() && cp437::from_unicode(text[next]) != (int)c)
                    next++;
                if (c != 0 && next < text.size()) {
                    at = next + 1;
                    continue;
                }
                if ((c == 0 || k == 0x3920) && settled++ == 0)
                    continue;
                fail("text queued " + hex(k) + ", which none of its characters is");
            }
            break;
        }
        case 3:
            if (!got.empty())
                fail("text being composed queued " + hex(got[0]));
            break;
        default:
            if (!got.empty())
                fail("a mouse event queued " + hex(got[0]));
        }
    }
    return 0;
}
