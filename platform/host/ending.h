// The run's last steps as the user sees them, the same on every host: the
// closing screen's wait for the key that saves, the window closed there,
// and the line that says where the saved file is.
#pragma once
#include <string>

namespace ending {

// What a display does for them while it is open.
struct Shows {
    // The window's title: on the closing screen it asks for the key.
    void (*title)(const char *title);
    // Shows text over the picture from the top left, as DOS showed its
    // console on a graphics screen, until a key, a close (notice_closed) or
    // ms pass (-1: no limit); keys typed before it do not count.
    void (*notice)(const std::string &text, int ms);
};
// The display that shows them from now on, a failure's text too
// (host/failure.h); nullptr when it closes.
void shown_by(const Shows *shows);

// An ending came from outside (a signal, a console event), handed over by
// the host one at a time: the run ends (the answers kept first when it came
// before the save), unless it came during the save, which it then ends once
// the file is in place; only then does this return. Safe in a signal
// handler.
void from_outside();
// An ending held back has waited console::GIVE_UP_MS for a save that is
// still under way (a write that blocks: a FIFO nobody drains, a paused
// terminal): the save is given up, the old file left as it was, the answers
// kept in a rescue file, status 1. The host calls it then. Safe in a signal
// handler.
void save_stuck();

// getch: the closing screen waits for its key.
void closing_key_awaited();

// The window was closed: true when that is taken here, on the closing
// screen as its key (the save follows, as after any key) or while a notice
// is shown (which then ends); false when it ends the run as always.
bool window_closed();
// A notice should end: its window was closed.
bool notice_closed();

// The file is saved (closegraph after the closing key): one line on
// standard error with its absolute path, and the same line on the screen
// for a user who reads no standard output, for a while, unless the window
// was closed to save it.
void saved(const char *name);

} // namespace ending
