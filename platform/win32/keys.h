// Windows keyboard messages to the neutral keyboard layer (machine/keyboard.h).
// Free of windows.h, so the mapping is tested on any system: the message
// numbers and virtual-key codes below are the Win32 ABI's.
#pragma once
#include <cstdint>
#include <string>

namespace win_keys {

enum : uint32_t {
    KEYDOWN = 0x0100, KEYUP = 0x0101, CHAR = 0x0102,
    SYSKEYDOWN = 0x0104, SYSKEYUP = 0x0105, SYSCHAR = 0x0106,
};
enum : uint32_t { VK_CANCEL_ = 0x03, VK_RETURN_ = 0x0D, VK_MENU_ = 0x12, VK_PAUSE_ = 0x13, VK_F4_ = 0x73 };

// Which modifier keys are down (GetKeyState at the message), and Num Lock.
struct State {
    bool shift = false, lctrl = false, rctrl = false, lalt = false, ralt = false, numlock = false, win = false;
};

// The layer's MOD_ bits. Windows types AltGr as a left Ctrl it makes up
// plus right Alt; that pair is AltGr, never Ctrl+Alt.
unsigned mods(const State &s);

// PC scan code of a key message's lParam and virtual key: the E0 prefix
// from the extended bit, NumLock without the one Windows gives it, Pause
// and Ctrl+Break (VK_CANCEL, which wine reports with NumLock's 0x45, Windows
// with Scroll Lock's 0x46) as 0xE046.
unsigned scan(uint32_t vk, uint32_t lparam);

// Feeds one message to the key queue; true if it was a key or character
// message. base: the key's unmodified character (MapVirtualKey), 0 if none.
// UTF-16 surrogate pairs of WM_CHAR are joined here. A key that pastes
// (Ctrl+V, Shift+Insert) asks clipboard for the clipboard's text, UTF-8.
bool message(uint32_t msg, uint32_t wparam, uint32_t lparam, const State &s, uint32_t base,
             std::string (*clipboard)() = nullptr);

} // namespace win_keys
