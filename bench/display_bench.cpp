// Benchmark display: the null display, keys on demand. The key wait runs a
// given number of animation passes, then finds a key waiting.
#include "display/null.h"
#include "machine/keyboard.h"

#include "bench_display.h"

namespace {

long budget = 0;
long passes = 0;
const uint16_t ENTER = 0x1C0D;

void pace()
{
    if (budget > 0) {
        budget--;
        passes++;
        return;
    }
    kbd::push(ENTER);
}

void wait_key() { kbd::push(ENTER); }

} // namespace

void bench_allow_passes(long n)
{
    null_display::set_hooks(pace, wait_key);
    budget = n;
}

long bench_passes() { return passes; }
