// The DOS C runtime's pseudo-random generator, which the C library's differs from:
// state 1 at start, s = s * 22695477 + 1, result bits 16..30.
//
// Hidden, so only this program's calls come here; libraries loaded beside it
// keep the C library's rand and cannot advance this sequence.
#include <cstdint>

// A Windows program exports nothing it is not asked to.
#ifdef _WIN32
#define VELK_HIDDEN
#else
#define VELK_HIDDEN __attribute__((visibility("hidden")))
#endif

namespace {
uint32_t seed = 1;
}

extern "C" VELK_HIDDEN int rand(void)
{
    seed = seed * 22695477u + 1u;
    return (int)((seed >> 16) & 0x7FFF);
}

extern "C" VELK_HIDDEN void srand(unsigned s)
{
    seed = s;
}
