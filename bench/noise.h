// What both floors share: the banner's noise as the program's key wait makes
// it, and the clock they keep its rate by.
#pragma once
#include <cstdint>
#include <ctime>

namespace noise {

constexpr int W = 640, H = 480, PASSES_PER_FRAME = 10, FRAME_HZ = 30;

inline int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

inline void sleep_until(int64_t ns)
{
    timespec t = {(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

// The runtime's generator, as the program's key wait draws from it.
inline int next_rand()
{
    static uint32_t seed = 1;
    seed = seed * 22695477u + 1u;
    return (int)(seed >> 16 & 0x7FFF);
}

} // namespace noise
