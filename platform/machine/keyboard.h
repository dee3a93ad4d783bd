// The BIOS key queue, and the one place where a windowing system's keys become BIOS key codes.
//
// A backend (SDL window, Windows window, web page) reports its keyboard in neutral terms
// and never builds BIOS codes itself:
//
//   kbd::key_down(scan, mods, repeat, base)   every press, and every repeat
//   kbd::key_up(scan, mods)                   every release
//   kbd::text(utf8) / kbd::text_char(cp)      the text the windowing system's input typed
//   kbd::release_all()                        focus lost: held keys forgotten
//   kbd::paste(utf8)                          the clipboard's text, after a key
//                                             that is_paste() names (or a menu)
//
// scan  PC scan code (set 1) as the BIOS puts it in the high byte: Esc 0x01,
//       Backspace 0x0E, Tab 0x0F, A 0x1E, Enter 0x1C, F1 0x3B, keypad 7 0x47,
//       F11 0x85, F12 0x86 (their make codes 0x57 and 0x58 are taken too).
//       The grey keys that send an E0 prefix carry 0xE000: grey Up 0xE048,
//       keypad Enter 0xE01C, keypad / 0xE035, right Ctrl 0xE01D, right Alt
//       0xE038, Pause/Break 0xE046, PrtSc 0xE037. 0 for a key with no PC
//       equivalent.
// mods  the MOD_ bits in effect at the event.
// base  the character the key types in the system's layout without modifiers,
//       0 if unknown; Ctrl+letter follows it, so Ctrl+Z is 26 on any layout.
//
// A key that types text (printable keys without Ctrl or Alt, AltGr
// combinations, dead keys) queues nothing itself: its character comes from
// the windowing system's text input, in code page 437, with the scan code of the key that
// typed it; text held by no code page 437 byte has no effect at all. Every
// other key queues its BIOS code on key down. Hosts send text right after the
// key down that typed it; text that comes while a non-text key is the latest
// one held (Alt+A typing "a" as well) is dropped, so nothing arrives twice.
//
// Ctrl+V, Shift+Insert and Meta+V paste: they queue nothing, and the backend
// hands the clipboard's text to paste(). Nobody needs the SYN byte Ctrl+V
// would give. Meta (Cmd, the Windows key) belongs to the windowing system: keys held with
// it queue nothing and type nothing.
#pragma once
#include <cstdint>

namespace kbd {

enum : unsigned {
    MOD_SHIFT = 1,
    MOD_CTRL = 2,
    MOD_ALT = 4,    // an Alt that is known to be Alt (left Alt; right Alt where the system says so)
    MOD_ALTGR = 8,  // the system knows AltGr (level 3) is held
    MOD_RALT = 16,  // right Alt, the system cannot tell Alt from AltGr: settled by the text it types
    MOD_NUMLOCK = 32,
    MOD_META = 64,
};

void key_down(unsigned scan, unsigned mods, bool repeat = false, uint32_t base = 0);
void key_up(unsigned scan, unsigned mods);
void text(const char *utf8);
void text_char(uint32_t cp);
void release_all();

// Whether this key down pastes (it then queues nothing itself).
bool is_paste(unsigned scan, unsigned mods, uint32_t base = 0);
// Types pasted text into the answer as typing would: code page 437 bytes,
// characters the code page lacks dropped, control characters too. It ends
// at the first line break, so a paste never answers a question, and after
// MAX_PASTE characters, all that one answer holds.
void paste(const char *utf8);
constexpr int MAX_PASTE = 80;

// The BIOS code of a key that does not type text, or -1 when the BIOS gives
// that key and modifier state none. Text keys are answered too (their US
// character), for callers that have no text input.
int bios_code(unsigned scan, unsigned mods, uint32_t base = 0);

// Queue of 16-bit BIOS codes: scan code high byte, character low byte.
void push(uint16_t code);
bool peek(uint16_t *code);
bool pop(uint16_t *code);
int count();
void clear();

// Pushes every character of a UTF-8 text that code page 437 can hold.
void push_text(const char *utf8, uint8_t scan);

} // namespace kbd
