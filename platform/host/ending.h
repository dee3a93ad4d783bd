// How a run ends, the same on every host: one call that ends it for a
// reason, the reasons as data (their table is in ending.cpp), and the run's
// last steps as the user sees them: the closing screen's wait for the key
// that saves, the window closed there, and the line that says where the
// saved file is.
//
// What runs at the end of a run that ends through exit, in this order
// (ending.cpp, STEPS, run by the one std::atexit's handler, armed by
// host::start and again by each display that shows the ending, so that it
// runs while what the display opened is still there):
//   1. the save abandoned, if one began          on an error only
//   2. the failure's text shown (host/failure.h)  on an error only
//   3. the display's last step (at_end)           always
//   4. the answers kept where stdout was lost     on an error only
// An error is any ending but Why::done: the program's own exit(1) too.
// A reason that ends the run at once (a signal's, a lost display's) runs
// none of them.
#pragma once
#include <string>

namespace ending {

enum class Why {
    // The program returned from main, its file saved: status 0.
    done,
    // The program's own failure (its exit(1) after its message): status 1.
    failed,
    // The save refused or failed after the program closed its file: the
    // program's words for it (message, errno err the reason) and the ten
    // lines on the console, as its own failure gives them; status 1.
    save_failed,
    // From outside before the save (a signal, the window closed, the
    // session's end): the answers go to a rescue file named on stderr,
    // unless nothing was typed; status 1 at once. Safe in a signal handler.
    ended,
    // From outside once the answers are in the file: status 1 at once,
    // nothing more.
    quietly,
    // An ending held back during the save, which is still blocked (a write
    // to a FIFO nobody drains, a paused terminal) console::GIVE_UP_MS later:
    // the save given up, the old file left as it was, the answers kept in a
    // rescue file; status 1 at once. Safe in a signal handler.
    save_stuck,
    // The display is gone (the X server, the compositor): "The display was
    // lost." and the ten lines so far on the console, a rescue file too
    // where nobody may read them; status 1 at once. During the save the
    // save ends first (status 0), after it the run ends with status 0 and
    // nothing more; while a failure is shown it ends with nothing more.
    display_lost,
};

// Ends the run for why.
[[noreturn]] void end(Why why, const char *message = nullptr, int err = 0);

// Arms what runs at the end; host::start calls it.
void start();
// The display's own last step, at most one (the headless display's dump).
void at_end(void (*step)());

// What a display does for the run's ending while it is open. Any may be
// nullptr.
struct Shows {
    // The window's title: on the closing screen it asks for the key.
    void (*title)(const char *title);
    // Shows text over the picture from the top left, as DOS showed its
    // console on a graphics screen, until a key, a close (notice_closed) or
    // ms pass (-1: no limit); keys typed before it do not count.
    void (*notice)(const std::string &text, int ms);
    // Shows a failure's text and returns once the user has seen it; nullptr:
    // a notice with no limit, under the window's own title.
    void (*failure)(const std::string &text);
};
// The display that shows them from now on; nullptr when it closes.
void shown_by(const Shows *shows);

// An ending came from outside (a signal, a console event), handed over by
// the host one at a time: the run ends (Why::ended before the save,
// Why::quietly after it), unless it came during the save, which it then
// ends once the file is in place; only then does this return. Safe in a
// signal handler.
void from_outside();
// An ending held back has waited console::GIVE_UP_MS for the save: the host
// calls this then, and the run ends (Why::save_stuck) unless the save is
// over meanwhile. Safe in a signal handler.
void save_stuck();

// getch: the closing screen waits for its key.
void closing_key_awaited();
// The display went to full screen (on) or back, from every display. With no
// title bar to ask for the key that saves, the closing screen asks in its
// picture, as a notice below its text, until the window is back.
void full_screen(bool on);

// The user closed the window, from every display: on the closing screen
// that is its key (the save follows, as after any key); under a notice the
// notice ends; otherwise the run ends, Why::ended.
void window_closed();
// A notice should end: its window was closed.
bool notice_closed();

// The file is saved (closegraph after the closing key): one line on
// standard error with its absolute path, and the same line on the screen
// for a user who reads no standard output, for a while, unless the window
// was closed to save it.
void saved(const char *name);

} // namespace ending
