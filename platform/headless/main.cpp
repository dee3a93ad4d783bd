// Entry of the headless program: loads the script named on the command line,
// then runs the program unchanged.
#include "headless/headless.h"

#include <cstdio>

int velk_main();

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SCRIPT\n", argv[0]);
        return 2;
    }
    if (!headless_load(argv[1])) {
        std::fprintf(stderr, "%s: cannot read script %s\n", argv[0], argv[1]);
        return 2;
    }
    return velk_main();
}
