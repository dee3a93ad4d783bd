// The process around the program: its standard streams, the signals that end
// it from outside, and the save that nothing may cut short.
#include "dos/system.h"
#include "dos/console_cout.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <new>
#include <string>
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

bool stdout_lost = false;   // closed at start, or a write to it failed
std::string *console_text;  // everything written, for stderr should stdout fail
int reason = -1;            // errno of a failure reported during the save; 0 none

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

void write_reason()
{
    // The program's only file is the one it saves.
    std::string line = std::string("VELK.APP: ") + std::strerror(reason) + "\n";
    write_all(2, line.data(), line.size());
}

// The console's copy, made before main and never destroyed: cout is
// flushed at exit, after static objects may be gone.
alignas(std::string) unsigned char console_store[sizeof(std::string)];

struct Start {
    Start()
    {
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
        console_text = new (console_store) std::string;
        console_cout::install();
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

void system_console_write(const char *p, size_t n)
{
    // Output during the save is the program reporting that the file failed:
    // the reason is the errno of the call that failed, taken before any of ours.
    if (reason < 0 && saving.load())
        reason = errno;
    console_text->append(p, n);
    if (!stdout_lost && !write_all(1, p, n)) {
        stdout_lost = true;
        // The part written already may have gone nowhere: all of it again.
        write_all(2, console_text->data(), console_text->size() - n);
    }
    if (stdout_lost)
        write_all(2, p, n);
    if (reason > 0 && std::memchr(p, '\n', n)) {
        write_reason();
        reason = 0;
    }
}

const char *system_console_text(size_t *n)
{
    *n = console_text->size();
    return console_text->data();
}
