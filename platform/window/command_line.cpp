// velk_app --help and --version, answered before main and so before any
// window or display connection.
#include "machine/command_line.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// glibc hands the program's arguments to the functions it runs before main.
__attribute__((constructor)) void answer_command_line(int argc, char **argv, char **)
{
    if (argc < 2 || !argv)
        return;
    std::string text = command_line::answer(std::vector<std::string>(argv + 1, argv + argc));
    if (text.empty())
        return;
    const char *p = text.data();
    size_t n = text.size();
    while (n > 0) {
        ssize_t k = write(1, p, n);
        if (k <= 0)
            _exit(1);
        p += k;
        n -= (size_t)k;
    }
    _exit(0);
}

} // namespace
