// Code page 437, the DOS screen's and keyboard's character set, against
// Unicode, and the UTF-8 that hosts speak: the key mapping reads text into it,
// putch writes it out.
#pragma once
#include <cstdint>

namespace cp437 {

// The code page 437 byte for a Unicode character, or -1 if it has none.
int from_unicode(uint32_t cp);
// The Unicode character a code page 437 byte shows on a DOS screen.
uint32_t to_unicode(uint8_t c);

// Calls f for each code point of a UTF-8 text; malformed bytes are skipped.
template <class F> void each_code_point(const char *utf8, F f)
{
    const unsigned char *p = (const unsigned char *)utf8;
    while (*p) {
        uint32_t cp;
        int n;
        if (*p < 0x80) { cp = *p; n = 0; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; n = 1; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; n = 2; }
        else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; n = 3; }
        else { p++; continue; }
        p++;
        bool ok = true;
        for (int i = 0; i < n; i++, p++) {
            if ((*p & 0xC0) != 0x80) { ok = false; break; }
            cp = cp << 6 | (*p & 0x3F);
        }
        if (ok)
            f(cp);
    }
}

// Writes a character of the Basic Multilingual Plane (all that code page 437
// shows) as UTF-8; returns the bytes written, at most 3.
int to_utf8(uint32_t u, char *out);

} // namespace cp437
