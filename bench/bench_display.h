// Control of the benchmark display.
#pragma once

// The next key wait runs n passes before its key arrives.
void bench_allow_passes(long n);
// Passes run so far.
long bench_passes();
