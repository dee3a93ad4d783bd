// The process around the program: its standard streams, the signals that end
// it from outside, and the save that nothing may cut short.
#include "dos/system.h"
#include "dos/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

std::atomic<bool> saving{false};
std::atomic<bool> held{false}; // a signal came during the save

extern "C" void on_signal(int)
{
    if (saving.load()) {
        held.store(true);
        return;
    }
    _exit(1);
}

void trap_signals()
{
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    // No SA_RESTART: a call that blocks during the save (the open of a FIFO)
    // returns, and the program reports that the file failed.
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

// --- the console -------------------------------------------------------------

// False when fd did not take all of it. A write cut short by a signal held
// back gives up, so a reader that never reads cannot keep the run alive.
bool write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR && !held.load())
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

bool write_out(const char *p, size_t n) { return write_all(1, p, n); }
bool write_err(const char *p, size_t n) { return write_all(2, p, n); }

struct Start {
    Start()
    {
        bool stdout_lost = false;
        for (int fd = 0; fd <= 2; fd++) {
            if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
                continue;
            int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (got >= 0 && got != fd) {
                dup2(got, fd);
                close(got);
            }
            if (fd == 1)
                stdout_lost = true;
        }
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_IGN);
        trap_signals();
        console::start(write_out, write_err, stdout_lost);
    }
} start;

} // namespace


void system_abort()
{
    _exit(1);
}

void system_begin_save()
{
    // A failure's reason must be the save's own, not one left from before.
    errno = 0;
    saving.store(true);
}

void system_end_save()
{
    saving.store(false);
    if (held.load())
        _exit(1);
}

bool system_saving() { return saving.load(); }
