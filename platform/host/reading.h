// velk_app --read [--csv] FILE...: the collection board's side, the
// applications that arrive read back as UTF-8 text for a terminal or a
// spreadsheet. A file's bytes are never changed, and none of them reaches
// the output raw: code page 437 becomes the characters it stands for, and a
// control code is shown as the program's own lines show it (^[ for Esc).
// No window is opened.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace reading {

// args (without the program's name) ask for it.
bool asked(const std::vector<std::string> &args);

// Writes all of p or returns false (the host's streams, host/host.h).
using Writer = bool (*)(const char *p, size_t n);

// Reads every file named in args, in order: as text, each file's name and
// its ten labelled lines, a blank line between files; with --csv, a header
// and one row a file. A file that is not an application is named on err
// with what is wrong and where, and the others are still read. Status 0
// when every file was read and written, 1 when one was not, 2 when args name
// no file or an option there is none of.
int run(const std::vector<std::string> &args, Writer out, Writer err);

// What the output says, for the tests: a file's name shown as UTF-8 with
// its control codes visible, an answer in code page 437 as UTF-8, a CSV cell.
std::string name_shown(const std::string &name);
std::string answer_shown(const std::string &cp437);
std::string csv_cell(const std::string &utf8);

} // namespace reading
