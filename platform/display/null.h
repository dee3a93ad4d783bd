// The display with no screen: the kernel draws into vga::fb and nothing shows
// it. For programs that look at the framebuffer themselves (the tests, the
// benchmarks, the fuzzers, the icon drawer). With no clock and no keyboard
// of its own, a pace or a key wait is the caller's to decide: until it says,
// either one ends the process with a fault, rather than wait for a key that
// cannot come.
#pragma once

namespace null_display {

// display_pace and display_wait_key call these from now on (nullptr: the
// fault again).
void set_hooks(void (*pace)(), void (*wait_key)());

} // namespace null_display
