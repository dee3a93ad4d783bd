// Ending the run from outside: signals and a closed window.
#include "dos/system.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace {
extern "C" void on_signal(int) { _exit(1); }
} // namespace

void system_trap_signals()
{
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

void system_abort()
{
    _exit(1);
}
