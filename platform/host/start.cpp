#include "host/start.h"

#include "host/console.h"
#include "host/ending.h"
#include "host/host.h"
#include "host/reading.h"
#include "program/command_line.h"

namespace host {

namespace {

std::vector<std::string> args;

} // namespace

void start(int argc, char **argv)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    Streams s = begin();
    console::start(s.out, s.err, s.out_missing);
    ending::start();
    if (s.box)
        failure_shown_by(s.box);
    args = utf8_arguments(argc, argv);
    std::vector<std::string> given(args.begin() + !args.empty(), args.end());
    std::string answer = command_line::answer(given);
    // Past the console, as the answer: the files read are no output of the program's.
    if (answer.empty() && reading::asked(given))
        quit(reading::run(given, s.out, s.err));
    if (answer.empty())
        return;
    // Past the console: the answer is no output of the program's.
    quit(!s.out_missing && s.out(answer.data(), answer.size()) ? 0 : 1);
}

const std::vector<std::string> &arguments() { return args; }

} // namespace host
