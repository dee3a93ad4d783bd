// The console's rules, the same on every host: a copy of all its text, stdout
// given up for stderr once it fails, and the reason of a failed save. Each
// host's process services bring the two streams.
#pragma once
#include <cstddef>
#include <string>

namespace console {

// A stream that takes nothing for this long (a pipe nobody reads, a stopped
// terminal) is given up, so that it cannot keep the run from ending; each
// host's writer stops waiting then and returns false.
constexpr int GIVE_UP_MS = 3000;

// Writes all of p or returns false.
using Writer = bool (*)(const char *p, size_t n);

// Called once, by host::start; stdout_lost when the host has no standard
// output.
void start(Writer out, Writer err, bool stdout_lost);
// Standard output was missing at start or a write to it failed.
bool stdout_lost();
// Everything written so far.
const std::string &text();
// A failure was reported during the save (its reason is known, or shown).
bool save_failed();
// The line standard error got with that reason ("VELK.APP: Permission
// denied"), or "".
std::string reason_line();
// Text of the host's own for standard error, past the console's copy.
void to_stderr(const char *p, size_t n);
inline void to_stderr(const std::string &text) { to_stderr(text.data(), text.size()); }
// The same for standard output, unless it is lost; no copy is kept.
void to_stdout(const char *p, size_t n);
// The console holds more than its first line: a failure's message and the
// answers after it.
bool holds_answers();
// At the end of a failed run (host/ending.h): standard output gone (closed,
// failed, or full with nobody reading), the answers it could not take go
// to a rescue file as well as to stderr.
void keep_if_lost();

} // namespace console
