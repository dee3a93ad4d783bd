// The process around the program: its standard streams, the signals that end
// it from outside, and the save that nothing may cut short.
#include "host/host.h"
#include "host/ending.h"
#include "host/holding.h"
#include "host/rescue_file.h"
#include "host/system.h"
#include "program/program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The signals whose default action ends the process and that come from
// outside it (not a fault of its own): each ends the run, or is held back
// during the save (ending::from_outside).
const int *ending_signals(int *count)
{
    static int sigs[64];
    static int n = 0;
    if (n == 0) {
        for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU})
            sigs[n++] = s;
        // Not every POSIX system has these.
#ifdef SIGIO
        sigs[n++] = SIGIO;
#endif
#ifdef SIGPWR
        sigs[n++] = SIGPWR;
#endif
#ifdef SIGSTKFLT
        sigs[n++] = SIGSTKFLT;
#endif
#ifdef SIGRTMIN
        for (int s = SIGRTMIN; s <= SIGRTMAX && n < 64; s++)
            sigs[n++] = s;
#endif
    }
    *count = n;
    return sigs;
}

#if defined(_POSIX_TIMERS) && _POSIX_TIMERS > 0
#define VELK_GIVE_UP_TIMER 1
// Started when an ending is held back, it gives the save console::GIVE_UP_MS.
timer_t give_up;
bool give_up_made = false;
#endif

extern "C" void on_signal(int, siginfo_t *info, void *)
{
#ifdef VELK_GIVE_UP_TIMER
    if (info->si_code == SI_TIMER && give_up_made && info->si_value.sival_ptr == &give_up) {
        ending::save_stuck();
        return;
    }
#else
    (void)info;
#endif
    // Returns only when held back during the save.
    ending::from_outside();
#ifdef VELK_GIVE_UP_TIMER
    struct itimerspec once = {};
    once.it_value.tv_sec = console::GIVE_UP_MS / 1000;
    once.it_value.tv_nsec = console::GIVE_UP_MS % 1000 * 1000000L;
    struct itimerspec was;
    if (give_up_made && timer_gettime(give_up, &was) == 0 && was.it_value.tv_sec == 0 && was.it_value.tv_nsec == 0)
        timer_settime(give_up, 0, &once, nullptr);
#endif
}

void make_give_up_timer()
{
#ifdef VELK_GIVE_UP_TIMER
    struct sigevent ev = {};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGALRM;
    ev.sigev_value.sival_ptr = &give_up;
    give_up_made = timer_create(CLOCK_MONOTONIC, &ev, &give_up) == 0;
#endif
}

// The signals of a fault, which another process may send too (kill -SEGV):
// sent, each is an ending from outside like the others; a real fault (or
// abort) goes back to the handler it had, run again at once.
constexpr int FAULTS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGTRAP, SIGSYS, SIGFPE, SIGILL};
struct sigaction fault_was[64];

extern "C" void on_fault(int sig, siginfo_t *info, void *)
{
    // si_code <= 0: sent by kill, sigqueue or tgkill, not raised by the CPU.
    if (info->si_code <= 0 && info->si_pid != getpid()) {
        on_signal(sig, info, nullptr);
        return;
    }
    sigaction(sig, &fault_was[sig], nullptr);
    // A fault comes back as its instruction runs again; one raised here is
    // raised again.
    if (info->si_code <= 0)
        raise(sig);
}

void trap_faults(const sigset_t &mask)
{
    struct sigaction sa = {};
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO;
    sa.sa_mask = mask;
    for (int sig : FAULTS) {
        if (sigaction(sig, nullptr, &fault_was[sig]) != 0 || fault_was[sig].sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

void trap_signals()
{
    int n;
    const int *sigs = ending_signals(&n);
    struct sigaction sa = {};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO;
    // No SA_RESTART: a call that blocks during the save (the open of a FIFO)
    // returns, and the program reports that the file failed. One at a time:
    // the answers are kept once.
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < n; i++)
        sigaddset(&sa.sa_mask, sigs[i]);
    for (int i = 0; i < n; i++) {
        // Ignored when we were started (nohup, a shell's background job):
        // the user asked for it to stay so.
        struct sigaction was;
        if (sigaction(sigs[i], nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue;
        sigaction(sigs[i], &sa, nullptr);
    }
    trap_faults(sa.sa_mask);
    make_give_up_timer();
}

// --- the console -------------------------------------------------------------

bool given_up[3]; // took nothing for console::GIVE_UP_MS: not waited on again

int64_t now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// False when fd did not take all of it. Writes go in pieces no larger than a
// pipe takes at once when poll says it has room, so none of them blocks; a
// write cut short by a signal held back gives up too. Safe in a signal
// handler.
bool write_all(int fd, const char *p, size_t n)
{
    if (given_up[fd])
        return false;
    int64_t deadline = now_ms() + console::GIVE_UP_MS;
    while (n > 0) {
        int64_t left = deadline - now_ms();
        struct pollfd pf = {fd, POLLOUT, 0};
        int r = left > 0 ? poll(&pf, 1, (int)left) : 0;
        if (r < 0 && errno == EINTR && !holding::held())
            continue;
        if (r < 0)
            return false;
        if (r == 0) {
            given_up[fd] = true;
            return false;
        }
        ssize_t k = write(fd, p, n < 512 ? n : 512);
        if (k < 0 && (errno == EINTR || errno == EAGAIN) && !holding::held())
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

} // namespace

namespace host {

Streams begin()
{
    bool out_missing = false;
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd) {
            dup2(got, fd);
            close(got);
        }
        if (fd == 1)
            out_missing = true;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    trap_signals();
    return {write_out, write_err, out_missing, nullptr};
}

void quit(int status) { _exit(status); }

bool console_unseen() { return !isatty(1); }

std::vector<std::string> utf8_arguments(int argc, char **argv) { return {argv, argv + argc}; }

std::string full_path(const char *name)
{
    std::string dir;
    for (size_t size = 4096; dir.empty() && size <= (1u << 20); size *= 4) {
        std::string buf(size, '\0');
        if (getcwd(buf.data(), buf.size()))
            dir = buf.c_str();
    }
    if (dir.empty())
        return name;
    return (dir == "/" ? "" : dir) + "/" + name;
}

// --- rescue files ------------------------------------------------------------

const char SEPARATOR = '/';

const char *no_rescue_folder() { return "neither XDG_DATA_HOME nor HOME names a folder"; }

const char *reason(int err)
{
#if defined(__GLIBC__)
    // strerror may allocate for a number it does not know.
    const char *s = strerrordesc_np(err);
    return s ? s : "Unknown error";
#else
    return std::strerror(err);
#endif
}

const char *rescue_folder()
{
    static char folder[RESCUE_PATH_MAX];
    folder[0] = 0;
    // A relative XDG_DATA_HOME is invalid and to be ignored.
    const char *data = std::getenv("XDG_DATA_HOME"), *home = std::getenv("HOME");
    const char *base = data && data[0] == '/' ? data : home && home[0] ? home : nullptr;
    const char *below = base == data ? "/" : "/.local/share/";
    if (base && std::strlen(base) + std::strlen(below) + std::strlen(program::FOLDER) < sizeof folder) {
        std::strcpy(folder, base);
        std::strcat(folder, below);
        std::strcat(folder, program::FOLDER);
    }
    return folder;
}

bool make_folder(const char *folder)
{
    // The answers are personal: each folder made here is the user's alone,
    // whatever the umask.
    char part[RESCUE_PATH_MAX];
    size_t n = std::strlen(folder);
    if (n >= sizeof part)
        return false;
    for (size_t at = 1; at <= n; at++) {
        if (folder[at] != '/' && folder[at] != 0)
            continue;
        std::memcpy(part, folder, at);
        part[at] = 0;
        if (mkdir(part, 0700) == 0)
            chmod(part, 0700);
        else if (errno != EEXIST)
            return false;
    }
    struct stat st;
    if (stat(folder, &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

Made create_new(const char *path, const char *bytes, size_t size)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Made::EXISTS : Made::FAILED;
    bool ok = fchmod(fd, 0600) == 0;
    for (size_t done = 0; ok && done < size;) {
        ssize_t k = write(fd, bytes + done, size - done);
        if (k < 0 && errno == EINTR)
            continue;
        ok = k > 0;
        done += ok ? (size_t)k : 0;
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok)
        return Made::MADE;
    unlink(path);
    return Made::FAILED;
}

void remove(const char *path) { unlink(path); }

bool read_small_file(const char *path, size_t limit, std::string *bytes, std::string *why)
{
    // Opened without blocking, so that a FIFO is refused rather than waited on.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = false;
    if (fstat(fd, &st) != 0)
        *why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        *why = "a directory, not a file";
    else if (!S_ISREG(st.st_mode))
        *why = S_ISFIFO(st.st_mode) ? "a pipe, not a file" : "a device, not a file";
    else
        ok = true;
    bytes->clear();
    if (ok && (size_t)st.st_size <= limit) {
        // One that grows while read is cut at limit + 1 bytes: too big all the same.
        bytes->resize(limit + 1);
        size_t got = 0;
        for (ssize_t k; got < bytes->size(); got += (size_t)k) {
            k = read(fd, &(*bytes)[got], bytes->size() - got);
            if (k < 0 && errno == EINTR)
                k = 0;
            else if (k <= 0) {
                if (k < 0) {
                    *why = std::strerror(errno);
                    ok = false;
                }
                break;
            }
        }
        bytes->resize(got);
    }
    close(fd);
    if (ok && ((size_t)st.st_size > limit || bytes->size() > limit)) {
        *why = "too big for an application (at most " + std::to_string(limit) + " bytes)";
        ok = false;
    }
    return ok;
}

} // namespace host
