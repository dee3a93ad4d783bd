// Where the 640 x 480 picture goes in an area of w x h pixels. Whole
// multiples, centred, while the largest one fills at least 3/4 of the
// binding dimension; below that (a window resized to an odd size, full
// screen on 1366 x 768, a screen under 640 x 480) the largest 4:3 fit, drawn
// from the picture blown up by the whole factor `prescale` just above it and
// shrunk smoothly, so the pixels stay sharp.
#pragma once
#include <algorithm>

namespace fit {

struct Placement {
    int x, y, w, h;
    int scale;    // the whole scale, 0 when fitted
    int prescale; // the fitted picture's whole factor, 0 when whole
};

inline Placement place(int w, int h)
{
    constexpr int W = 640, H = 480;
    w = std::max(w, 1);
    h = std::max(h, 1);
    // The largest 4:3 rectangle in the area.
    int fw = w, fh = w * 3 / 4;
    if (fh > h) {
        fh = h;
        fw = h * 4 / 3;
    }
    fw = std::max(fw, 1);
    fh = std::max(fh, 1);
    int s = std::min(w / W, h / H);
    if (s >= 1 && 4 * W * s >= 3 * fw)
        return {(w - W * s) / 2, (h - H * s) / 2, W * s, H * s, s, 0};
    int k = std::max(1, (fw + W - 1) / W);
    return {(w - fw) / 2, (h - fh) / 2, fw, fh, 0, k};
}

} // namespace fit
