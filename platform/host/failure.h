// A failure's text for a user who reads no standard output (started from the
// desktop's menu or Explorer): one path for every host and display.
//
// At the end of a failed run the console's text is split into its first line
// (the failure's message) and the rest (the answers, for a failed save or a
// lost display). The rest goes to a rescue file; what the user is shown is
// the message and then where the file is, or the answers themselves when no
// file could be made. A display shows it through the one seam below.
#pragma once
#include <string>

// How a display shows the failure's text: returns once the user has seen it
// (or at once, if it cannot be shown). title is the window's.
using FailureShow = void (*)(const char *title, const std::string &text);

// The display that shows a failure from now on; nullptr when it closes. The
// host may have one of its own for a run with no window (Windows' message
// box), which a display's replaces while it is open.
void failure_shown_by(FailureShow show);

// The text a failure shows for the console's text: the message alone, or
// the message and, after a blank line, where the answers are kept (kept: a
// rescue file's path) or else the answers themselves.
std::string failure_text(const std::string &console, const std::string &kept);

// A failure is being shown: the display going away now ends the run silently.
bool failure_showing();
