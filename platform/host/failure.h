// A failure's text for a user who reads no standard output (started from the
// desktop's menu or Explorer): one path for every host and display.
//
// At the end of a failed run the console's text is its first line (the
// failure's message) and the rest (the answers, for a failed save or a lost
// display). The rest also goes to a rescue file; what the user is shown is
// all of it and then where the file is. A display shows it through the one
// seam below: a window in its own picture (host/ending.h's notice).
#pragma once
#include <string>

// How a display shows the failure's text: returns once the user has seen it
// (or at once, if it cannot be shown). title is the window's.
using FailureShow = void (*)(const char *title, const std::string &text);

// The display that shows a failure from now on (host/ending.h's shown_by);
// nullptr when it closes. The host may have one of its own for a run with no
// window (Windows' message box, host::Streams::box), which a display's
// replaces while it is open.
void failure_shown_by(FailureShow show);

// The text a failure shows for the console's text: all of it, as DOS showed
// standard output (the message, and the answers after a failed save or a
// lost display), with the system's reason under the message (reason, a
// line, as standard error has it), then where the answers are kept (kept:
// a rescue file's path) and the file beside it to upload instead, if
// anywhere.
std::string failure_text(const std::string &console, const std::string &kept, const std::string &reason = "");

// At the end of a failed run (host/ending.h): the console's text shown where
// nobody reads standard output and a display can show it.
void failure_report();

// A failure is being shown: the display going away now ends the run silently.
bool failure_showing();
