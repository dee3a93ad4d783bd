// The program takes no arguments and ignores any it is given, except the two
// questions a user asks a program before running it, which host::start
// answers before the program runs (host/start.h).
#pragma once
#include <string>
#include <vector>

namespace command_line {

// What to print for the first --help (or -h) or --version among args, or empty: the
// run goes on, every argument ignored.
std::string answer(const std::vector<std::string> &args);

} // namespace command_line
