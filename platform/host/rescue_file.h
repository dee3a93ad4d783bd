// Files that keep the answers a failed run hands over on standard output,
// for a program started from the desktop's menu or Explorer, whose output
// nobody reads. One writer for every host; each host brings its folder and
// the two file calls below (host/system_*.cpp).
#pragma once
#include <string>

// The folder for such files, by the host's convention: $XDG_DATA_HOME/velk
// or ~/.local/share/velk, %LOCALAPPDATA%\velk on Windows; empty when the
// environment names none. UTF-8.
std::string rescue_folder();

// Writes lines to a new file answers-N.txt in folder (made if missing),
// never replacing an earlier one. Its path; empty if none could be written.
std::string rescue_write(const std::string &folder, const std::string &lines);

// When nobody reads standard output (system_console_unseen) and the console
// holds more than its first line (a failure's message), that rest goes to a
// rescue file and stderr gets one line naming it. Its path, or empty; once
// per run.
std::string rescue_keep_lines();

// What each host brings.
namespace rescue_host {

// Makes folder and the folders above it that are missing, the user's alone.
bool make_folder(const std::string &folder);

enum class Made { MADE, EXISTS, FAILED };
// Creates the file path, which must not exist yet, holding bytes; a file
// that could not be written whole is removed again.
Made create_new(const std::string &path, const std::string &bytes);

} // namespace rescue_host
