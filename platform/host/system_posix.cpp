// The process around the program: its standard streams, the signals that end
// it from outside, and the save that nothing may cut short.
#include "host/system.h"
#include "host/console.h"
#include "host/rescue_file.h"
#include "program/program.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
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

bool system_console_unseen() { return !isatty(1); }

// --- rescue files ------------------------------------------------------------

std::string rescue_folder()
{
    // A relative XDG_DATA_HOME is invalid and to be ignored.
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/" + program::FOLDER;
    const char *home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.local/share/" + program::FOLDER;
    return "";
}

namespace rescue_host {

bool make_folder(const std::string &folder)
{
    // The answers are personal: each folder made here is the user's alone,
    // whatever the umask.
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) == 0)
            chmod(part.c_str(), 0700);
        else if (errno != EEXIST)
            return false;
        if (at == std::string::npos)
            break;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Made create_new(const std::string &path, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Made::EXISTS : Made::FAILED;
    bool ok = fchmod(fd, 0600) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t k = write(fd, bytes.data() + done, bytes.size() - done);
        if (k < 0 && errno == EINTR)
            continue;
        ok = k > 0;
        done += ok ? (size_t)k : 0;
    }
    ok = close(fd) == 0 && ok;
    if (ok)
        return Made::MADE;
    unlink(path.c_str());
    return Made::FAILED;
}

} // namespace rescue_host
