// The run's start, made once, first thing in main (dos/main.cpp): the host
// sets its process up (host::begin) and the console takes its streams; then
// --help and --version are answered, so that neither opens a display.
// A harness that runs the program in its own process (a fuzzer, a
// benchmark, a test of the host) calls it before the first run; a second
// call does nothing.
#pragma once
#include <string>
#include <vector>

namespace host {

void start(int argc, char **argv);
// The arguments start was given, the program's name first.
const std::vector<std::string> &arguments();

} // namespace host
