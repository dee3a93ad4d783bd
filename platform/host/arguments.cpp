#include "host/arguments.h"

#include "host/reading.h"
#include "program/command_line.h"

namespace host {

void answer_arguments(const std::vector<std::string> &given, const Streams &s)
{
    std::string answer = command_line::answer(given);
    // Past the console, as the answer: the files read are no output of the program's.
    if (answer.empty() && reading::asked(given))
        quit(reading::run(given, s.out, s.err));
    if (answer.empty())
        return;
    // Past the console: the answer is no output of the program's.
    quit(!s.out_missing && s.out(answer.data(), answer.size()) ? 0 : 1);
}

} // namespace host
