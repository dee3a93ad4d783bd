// A file that keeps the answers a failed run hands over on standard output,
// for a program started from the desktop's menu, whose output nobody reads.
#pragma once
#include <string>

// The folder for such files, by the host's convention: $XDG_DATA_HOME/velk,
// or ~/.local/share/velk; empty when the environment names neither.
std::string rescue_folder();

// Writes lines to a new file answers-N.txt in folder (made if missing),
// never replacing an earlier one. Its path; empty if none could be written.
std::string rescue_write(const std::string &folder, const std::string &lines);

// When standard output is not a terminal and the console holds more than
// its first line (a failure's message), that rest goes to a rescue file and
// stderr gets one line naming it. Its path, or empty; once per run.
std::string rescue_keep_lines();
