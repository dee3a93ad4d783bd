// Text that was drawn before. Callers redraw the same text in the same place
// over and over (the banner's title after every noise pixel). The kernel
// remembers the last few text calls and, while everything else written since
// was single pixels, repairs only those of them that fell on the text's ink
// instead of stroking it again. A remembered text holds: every pixel of its
// ink has its colour, except the pixels in its list. Any other write of
// another colour over its box (a line, other text, too many pixels) forgets
// it. The screen is the same as stroking every call.
#pragma once

namespace text_memo {

// Whether repeated text may be repaired (on from the start); off is for the
// tests that show it makes no difference. Either way all is forgotten.
void enable(bool on);
void forget_all();
// A write of colour c to the on-screen box x0..x1, y0..y1 by anything but a
// single pixel.
void forget_under(int x0, int y0, int x1, int y1, int c);
// A single pixel of colour c written at (x, y), on screen.
void note_pixel(int x, int y, int c);

// If this text call was remembered: puts its ink back under what was written
// since, and *advance is its advance; false if it must be stroked.
bool repair(int x, int y, const char *s, int colour, int size, int *advance);
// Text calls repaired so far, for the tests that show repairs happen.
long repairs();
// Text just stroked, its ink on screen within the box bx0..bx1, by0..by1
// (empty when bx1 < bx0): forgets what it covered, and remembers it.
void stroked(int x, int y, const char *s, int colour, int size, int advance, int bx0, int by0, int bx1, int by1);

} // namespace text_memo
