// The VGA picture drawn by the CPU into a window's pixels: placed, scaled and
// converted to the window's pixel format. Used wherever the window shows our
// own pixels (an X image, a Wayland buffer, SDL's window surface, a Windows
// DIB section).
#pragma once
#include <cstdint>
#include <vector>

namespace picture {

// Where the 640 x 480 picture sits in an area of area_w x area_h pixels: at
// an integer scale while that fills at least 3/4 of the dimension that binds
// a 4:3 fit (scale > 0); otherwise that largest 4:3 fit (scale 0), smaller
// than 640 x 480 too when the area is.
struct Place {
    int x, y, w, h, scale;
};
Place place(int area_w, int area_h);

// A window's first client size, in pixels, on a usable area of area_w x
// area_h pixels: the picture at the largest integer scale that fits, or, on
// an area too small even for 640 x 480, its 4:3 fit there.
struct Size {
    int w, h;
};
Size opening(int area_w, int area_h);

// Where a window opens on a usable area of the display (x, y, w, h in the
// window's units) inside a window manager's frame of left, right, top and
// bottom units: at the opening size for the room the frame leaves, counted
// in the output's pixels (pixels.w of them for units.w units across, and
// likewise down), centred in that room; and the least size it may be made,
// a quarter of the picture, or the window where that is smaller.
struct Opening {
    int x, y, w, h, min_w, min_h;
};
Opening opening_on(int x, int y, int w, int h, int left, int right, int top, int bottom, Size units = {1, 1},
                   Size pixels = {1, 1});

// The integer prescale of sharp bilinear scaling for n target pixels from
// vga_n: at least the scale, and large enough that the blended band at
// each edge (scale / k target pixels wide) stays clear of every target pixel
// that holds a VGA pixel's centre. 1 when scaling down.
int prescale(int n, int vga_n);

// A window's pixel format: 1, 2 or 4 bytes a pixel, and the pixel value of
// each VGA colour. Where the pixels are RGB fields (TrueColor), blended
// colours between two VGA pixels can be written too.
struct Format {
    int bytes = 4;
    uint32_t vga[16] = {};
    bool blends = false;
    int shift[3] = {}, bits[3] = {}; // red, green, blue fields

    // The nearest colour each field can hold; false for masks of no use.
    static bool from_masks(int bytes, uint32_t red, uint32_t green, uint32_t blue, Format *out);
    uint32_t rgb(int r, int g, int b) const;
};

// Pixels to draw into: w x h of them, pitch bytes a row. A target may hold
// only part of them, from column x0 and row y0 on (a strip sent on its own):
// then only what falls inside it may be drawn.
struct Target {
    uint8_t *pixels;
    int pitch, w, h;
    int x0 = 0, y0 = 0;
};

// A rectangle of the target, the end exclusive.
struct Rect {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Draws parts of vga::fb into a target of one size. At an integer scale each
// VGA pixel is a block; fitted, the picture is prescaled by the next integer
// and smoothed down to its size ("sharp bilinear"), so that pixels stay
// sharp and only their edges blend; where the format cannot blend, nearest
// neighbours.
class Scaler {
public:
    // Lays out for a target of this size and format.
    void layout(int w, int h, const Format &f);
    const Place &placed() const { return place_; }
    // Fills the whole target: the picture on black.
    Rect draw_all(const Target &t) const;
    // Redraws the target pixels that show VGA pixels [x0, x1) x [y0, y1);
    // returns them (empty if none show).
    Rect draw(const Target &t, int x0, int y0, int x1, int y1) const;
    // The target pixels that draw() would redraw, drawing nothing.
    Rect span(int x0, int y0, int x1, int y1) const;

    // Per axis, for each target pixel of the picture: the VGA pixels it
    // takes (a, b) and b's weight out of 256.
    struct Axis {
        std::vector<int> a, b, f;
        // VGA pixels [v0, v1) show in target pixels [first[v0], end[v1]).
        std::vector<int> first, end;
        void layout(int n, int vga_n, bool smooth);
    };

private:
    template <typename Pixel>
    void rows(const Target &t, const Rect &r) const;

    Place place_ = {0, 0, 0, 0, 0};
    Format format_;
    int w_ = 0, h_ = 0;
    Axis ax_, ay_;
    uint8_t rgb_[16][3] = {};
};

} // namespace picture
