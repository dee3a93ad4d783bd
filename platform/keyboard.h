// The BIOS key queue and the mapping of host keys to BIOS key codes.
#pragma once
#include <cstdint>

namespace kbd {

// Queue of 16-bit BIOS codes: scan code high byte, character low byte.
void push(uint16_t code);
bool peek(uint16_t *code);
bool pop(uint16_t *code);
int count();
void clear();

// Code-page 437 byte for a Unicode character, or -1 if it has none.
int cp437_from_unicode(uint32_t cp);
// Unicode character shown for a code-page 437 byte.
uint32_t unicode_from_cp437(uint8_t c);
// Pushes every character of a UTF-8 text that code page 437 can hold.
void push_text(const char *utf8, uint8_t scan);

} // namespace kbd
