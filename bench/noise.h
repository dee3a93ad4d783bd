// What both floors share: the banner's noise as the program's key wait makes
// it, and the clock they keep its rate by.
#pragma once
#include <cstdint>
#include <ctime>
#include <vector>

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

// The banner's rows 0 to 100 as first shown: black, with its red frame.
inline std::vector<uint8_t> banner()
{
    std::vector<uint8_t> shown(W * 101, 0);
    for (int x = 1; x <= 639; x++)
        shown[1 * W + x] = shown[100 * W + x] = 4;
    for (int y = 1; y <= 100; y++)
        shown[y * W + 1] = shown[y * W + 639] = 4;
    return shown;
}

// One pass of the noise over the banner as shown: true when its pixel
// (x, y) changes colour, to c, which shown then holds.
inline bool pass(std::vector<uint8_t> &shown, int *x, int *y, int *c)
{
    static const int colour_of[5] = {0, 15, 7, 8, 0};
    *x = 1 + next_rand() % 640;
    *y = 1 + next_rand() % 100;
    *c = colour_of[next_rand() % 5];
    if (*x >= W || shown[*y * W + *x] == *c)
        return false;
    shown[*y * W + *x] = (uint8_t)*c;
    return true;
}

} // namespace noise
