// The display with no screen (see null.h).
#include "display/null.h"
#include "display/display.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Null until set_hooks() runs, and null again after it is given nullptr.
void (*pace_hook)() = nullptr;
void (*wait_key_hook)() = nullptr;

// Never returns, so below the null checks a hook is sure to be set.
[[noreturn]] void unhooked(const char *call)
{
    std::fprintf(stderr, "null display: %s with nothing to run it\n", call);
    std::abort();
}

} // namespace

void null_display::set_hooks(void (*pace)(), void (*wait_key)())
{
    pace_hook = pace;
    wait_key_hook = wait_key;
}

// Succeeds with nothing to open, so initgraph() goes on to turn graphics on.
bool display_open(const char *, const char *) { return true; }
void display_close() {}

void display_pace()
{
    if (!pace_hook)
        unhooked("display_pace");
    pace_hook();
}

void display_wait_key()
{
    if (!wait_key_hook)
        unhooked("display_wait_key");
    wait_key_hook();
}
