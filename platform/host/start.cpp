/*
 * Takes the host's streams, hands them to the console, then stores the arguments and answers them,
 * once per process.
 */
#include "host/start.h"

#include "host/arguments.h"
#include "host/console.h"
#include "host/ending.h"
#include "host/host.h"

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
    // Adds 1 to skip the program's name, or 0 when args is empty, so the range stays valid.
    answer_arguments(std::vector<std::string>(args.begin() + !args.empty(), args.end()), s);
}

const std::vector<std::string> &arguments() { return args; }

} // namespace host
