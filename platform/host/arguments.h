// What the arguments ask for before any display opens, answered by
// host::start: --help and --version printed, --read run (host/reading.h),
// each ending the run. The web page's program is given no arguments, so its
// host brings an answer that asks nothing (arguments_page.cpp), and neither
// the texts nor the reader are linked into it.
#pragma once
#include "host/host.h"

#include <string>
#include <vector>

namespace host {

// given: the arguments without the program's name. Returns when they ask
// for nothing.
void answer_arguments(const std::vector<std::string> &given, const Streams &s);

} // namespace host
