// Alt+Enter belongs to the window, as its switch to and from full screen: the
// press switches (its repeats do not), and neither the press nor the
// release of its Enter reaches the keyboard layer, so the program never sees
// an Enter it was not given. Keys are the windowing system's own codes for them.
#pragma once
#include <cstdint>

class AltEnter {
public:
    enum Verdict { PASS, EAT, SWITCH };

    // A key went down: SWITCH (switch now, and go no further) or EAT (a
    // repeat of the switch's key) for Enter with Alt held, else PASS.
    Verdict down(uint32_t key, bool enter, bool alt, bool repeat);
    // A key came up: EAT for the release of the switch's Enter, else PASS.
    Verdict up(uint32_t key);

private:
    bool held_ = false;
    uint32_t key_ = 0;
};
