#include "host/start.h"

#include "host/console.h"
#include "host/host.h"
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
    if (s.box)
        failure_shown_by(s.box);
    args.assign(argv, argv + argc);
    std::string answer = command_line::answer({args.begin() + (argc > 0), args.end()});
    if (answer.empty())
        return;
    // Past the console: the answer is no output of the program's.
    quit(!s.out_missing && s.out(answer.data(), answer.size()) ? 0 : 1);
}

const std::vector<std::string> &arguments() { return args; }

} // namespace host
