// The save held against endings from outside (a signal on POSIX, a console
// event on Windows): the one rule every host's handler follows, so that
// VELK.APP is either untouched or complete.
#pragma once

namespace holding {

enum class Ending {
    held,        // during the save: noted, and the run ends once it is over
    after_save,  // the answers are in the file: just end, status 1
    before_save, // the answers are only on the screen: Why::ended
};

// An ending came from outside. Safe in a signal handler.
Ending ending_came();
// An ending came during the save (a blocked write then gives up).
bool held();
// The save is over: the answers are in the file.
bool saved();

} // namespace holding
