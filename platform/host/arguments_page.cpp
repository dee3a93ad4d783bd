// The page starts its program with no arguments: nothing to answer.
#include "host/arguments.h"

namespace host {

void answer_arguments(const std::vector<std::string> &, const Streams &) {}

} // namespace host
