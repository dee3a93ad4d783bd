// The canvas's device pixels fitted between whole scales, as RGBA: the
// windows' rule for each axis (picture::Scaler::Axis), drawn with the short
// cuts the page's first frame needs. Plain C++, so the native tests build it.
#pragma once
#include "display/picture.h"

#include <cstdint>

namespace fitted {

// Draws the device pixels that show VGA pixels [x0, x1) x [y0, y1) of
// vga::fb into out (ax.a.size() pixels a row), from the VGA colours' RGBA,
// and returns them.
picture::Rect draw(uint32_t *out, const picture::Scaler::Axis &ax, const picture::Scaler::Axis &ay,
                   const uint32_t rgba[16], int x0, int y0, int x1, int y1);

// Whether n bytes, a multiple of eight, are all zero.
bool all_zero(const uint8_t *p, int n);

} // namespace fitted
