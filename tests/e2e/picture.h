// What a window on a private X server shows, read back as VGA colour indices
// and compared with the screens the headless program draws.
#pragma once
#include "replay_kit.h"
#include "xsession.h"

#include <string>
#include <vector>

namespace e2e {

constexpr int BANNER_BOTTOM = 100; // rows 0..100 hold the noise; below is exact

// Rows y0..y1 of got against want as they differ, "" if alike.
std::string rows_diff(const std::vector<uint8_t> &got, const replay::Screen &want, int y0, int y1);

// Polls the window until rows y0..y1 of its picture at the given scale show
// want; "" then, else the last difference.
std::string await_rows(const Xvfb &x, const std::string &win, int scale, const replay::Screen &want, int y0, int y1,
                       int ms = 8000);

// The number of passes after which the banner looks exactly like got's, or
// -1 if none up to max_passes does.
long banner_passes(const std::vector<uint8_t> &got, long max_passes);

// What is wrong with a shot whose whole area holds the picture fitted to the
// largest 4:3 rectangle, centred on black (each VGA pixel read at its
// centre): below the banner want, the banner a frame with noise and title
// (unless banner is false, where a cursor may be over it). "" if nothing.
std::string fitted_fault(const Shot &shot, const replay::Screen &want, bool banner = true);

// The numbers of a window property as xprop prints them (-notype).
std::vector<unsigned long> xprop_numbers(const std::string &xprop_out);

// The sizes of the icons in a window's _NET_WM_ICON that show the banner's
// red frame at their corner and white letters; "" if all do, else what is
// wrong with the first that does not.
std::string icon_fault(const Xvfb &x, const std::string &win, std::vector<int> *sizes);

// The screen under with text over it as the window shows a failure or the
// saved file's line: the console's text in the console font, as the BIOS
// teletype draws it, placed as a notice (teletype::write_notice).
replay::Screen with_console(const replay::Screen &under, const std::string &text);

} // namespace e2e
