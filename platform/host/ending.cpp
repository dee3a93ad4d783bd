// How a run ends from outside, the same on every host.
#include "host/system.h"

void system_window_closed()
{
    system_abort();
}
