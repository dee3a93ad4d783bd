// Benchmark display: no screen, and keys on demand. The key wait runs a given
// number of animation passes, then finds a key waiting.
#include "display/display.h"
#include "machine/keyboard.h"

#include "bench_display.h"

namespace {
long budget = 0;
long passes = 0;
const uint16_t ENTER = 0x1C0D;
} // namespace

void bench_allow_passes(long n) { budget = n; }
long bench_passes() { return passes; }

bool display_open() { return true; }
void display_close() {}

void display_pace()
{
    if (budget > 0) {
        budget--;
        passes++;
        return;
    }
    kbd::push(ENTER);
}

void display_wait_key() { kbd::push(ENTER); }
