// Alt+Enter as the window's full-screen switch (see alt_enter.h).
#include "display/alt_enter.h"

AltEnter::Verdict AltEnter::down(uint32_t key, bool enter, bool alt, bool repeat)
{
    if (!enter || !alt)
        return PASS;
    held_ = true;
    key_ = key;
    return repeat ? EAT : SWITCH;
}

AltEnter::Verdict AltEnter::up(uint32_t key)
{
    if (!held_ || key != key_)
        return PASS;
    held_ = false;
    return EAT;
}
