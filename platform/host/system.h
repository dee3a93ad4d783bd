// The process services the kernel and the displays call, the same on every
// host, over what each host brings (host/host.h).
//
// From host::start on (host/start.h), fds 0, 1 and 2 that were closed are
// open on /dev/null (so no display connection or file can land on them),
// and SIGPIPE and SIGXFSZ are ignored: a dead pipe or a file-size limit is a
// failed write the program reports, not a death. Every signal whose default
// is to end the process from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1...) ends the run (ending::from_outside), except during the
// save; one ignored at start stays ignored. (The web page has neither:
// nothing outside it ends a run, and its streams are its own.)
#pragma once
#include <cstddef>

// The save runs from the closing key to the end of the run. A signal during
// it is held back so that the file is either untouched or complete; only a
// system call that would block for ever (the open of a FIFO nobody reads)
// is interrupted, and fails as the program reports. Where VELK.APP is a
// file, the program's writes go to a new file beside it (host/save.h).
void system_begin_save();
// The save is over: the new file takes VELK.APP's place, unless the program
// reported a failure; then a signal held back ends the run, with status 1.
void system_end_save();
bool system_saving();

// The console (the program's standard output, cout and putch). Text goes to
// fd 1; when fd 1 was closed at start or a write to it fails or takes
// nothing for a few seconds, all the text so far and everything after it
// goes to fd 2 instead, and the answers to a rescue file as well, so that
// nothing the user must see is lost. A failure reported during the save is
// followed on stderr by one line with the system's reason.
void system_console_write(const char *p, size_t n);
// Everything written to the console so far.
const char *system_console_text(size_t *n);
