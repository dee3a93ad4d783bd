// FNV-1a, 32-bit: the hash the driver and font images carry, so that
// registration can tell an image from a damaged one.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t fnv1a(const unsigned char *p, size_t n)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 16777619u;
    return h;
}
