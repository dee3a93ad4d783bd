// The headless program run the way a hostile user would: broken standard
// streams, a file that cannot be written, a file-size limit, a FIFO, and
// signals at random moments. In every case nothing typed is lost: the
// status, both streams and VELK.APP are exactly what they must be.
#include "replay_kit.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::ScratchDir;
using testing_support::slurp;
using testing_support::write_file;

namespace {

// 0x1F and 0x7F next to printable neighbours: the console escapes exactly
// the codes below 32 and DEL.
const std::vector<std::string> answers = {"Ax", "B\x1F o", "", "\x1B[2J", "", "x\ny", "", "~\x7F", "", "end"};

std::string script()
{
    replay::Script s;
    for (const std::string &a : answers)
        s.type(a).key(replay::ENTER);
    return s.key(0x3920).text;
}

const std::string old_file = "Handle:older run\r\n";

// What stands at VELK.APP before the run, and what is there after it.
enum class App { OLD, DIRECTORY, FULL, FIFO };
// Where standard output goes.
// FILE: a file in the run's directory, which the file-size limit cuts short;
// STUCK: a pipe already full, whose reader reads only once the run is over.
enum class Out { PIPE, CLOSED, DEV_FULL, NO_READER, FILE, STUCK };

std::string describe(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    if (S_ISDIR(st.st_mode))
        return "directory";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISLNK(st.st_mode))
        return "link to " + fs::read_symlink(path).string();
    return "file " + read_file(path);
}

struct Rough {
    App app = App::OLD;
    Out out = Out::PIPE;
    bool close_in = false;
    long fsize = 0;       // RLIMIT_FSIZE, if > 0
    int signal = 0;       // sent once the program is blocked opening the FIFO
    int delay_us = -1;    // or sent this long after the program started
    std::string inject{}; // or sent by strace at the first such call on VELK.APP
    bool close_err = false;
    long blocked_in = SYS_openat; // the call the program is blocked in when signal is sent
};

struct Outcome {
    int status = -1;
    std::string out, err, app;
    std::vector<std::string> std_fds; // fds 0-2 as the blocked program had them
    long run_us = 0;                  // from the program's start to its end
};

// Whether pid is blocked in the system call numbered call.
bool blocked_in(pid_t pid, long call)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    long nr = -1;
    return f >> nr && nr == call;
}

// What fills a STUCK pipe before the run.
std::string stuck_filler(int fd)
{
    fcntl(fd, F_SETPIPE_SZ, 4096);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string filled;
    while (write(fd, "x", 1) == 1)
        filled += 'x';
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return filled;
}

Outcome run(const Rough &r)
{
    ScratchDir dir;
    std::string app = dir + "/VELK.APP";
    switch (r.app) {
    case App::OLD: write_file(app, old_file); break;
    case App::DIRECTORY: fs::create_directory(app); break;
    case App::FULL: fs::create_symlink("/dev/full", app); break;
    case App::FIFO: mkfifo(app.c_str(), 0600); break;
    }
    std::string sp = dir + "/.script";
    write_file(sp, script());

    int out[2], err[2], started[2];
    if (pipe(out) != 0 || pipe(err) != 0 || pipe2(started, O_CLOEXEC) != 0)
        std::abort();
    if (r.out == Out::NO_READER)
        close(out[0]);
    std::string filler = r.out == Out::STUCK ? stuck_filler(out[1]) : "";
    pid_t pid = fork();
    if (pid == 0) {
        close(started[0]);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull < 0 || chdir(dir.path().c_str()) != 0)
            _exit(126);
        dup2(devnull, 0);
        dup2(err[1], 2);
        if (r.out == Out::DEV_FULL) {
            int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
        } else if (r.out == Out::FILE) {
            int file = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(file, 1);
        } else {
            dup2(out[1], 1);
        }
        for (int fd : {devnull, out[0], out[1], err[0], err[1]})
            if (fd > 2)
                close(fd);
        if (r.fsize > 0) {
            struct rlimit rl = {(rlim_t)r.fsize, (rlim_t)r.fsize};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
                _exit(126);
        }
        if (r.out == Out::CLOSED)
            close(1);
        if (r.close_in)
            close(0);
        if (r.close_err)
            close(2);
        if (r.inject.empty())
            testing_support::exec_child({VELK_HEADLESS, sp});
        // LeakSanitizer cannot work under ptrace.
        const char *asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        // strace matches the open by the name as the program gives it, and
        // says so on its stderr: the program gets ours back through fd 3.
        dup2(2, 3);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
        testing_support::exec_child({"strace", "-f", "-qqq", "-o", "/dev/null", "-P", "VELK.APP", "-e",
                                     "trace=" + r.inject, "-e",
                                     "inject=" + r.inject + ":signal=" + std::to_string(r.signal) + ":when=1",
                                     "/bin/sh", "-c", "exec 2>&3 3>&- \"$0\" \"$1\"", VELK_HEADLESS, sp});
    }
    close(out[1]);
    close(err[1]);
    close(started[1]);
    // Our end of the exec pipe closes when the program has replaced the child.
    char c;
    while (read(started[0], &c, 1) > 0) {
    }
    close(started[0]);
    auto t0 = std::chrono::steady_clock::now();

    Outcome o;
    if (r.delay_us >= 0) {
        usleep(r.delay_us);
        kill(pid, r.signal);
    } else if (r.signal && r.inject.empty()) {
        testing_support::eventually([&] { return blocked_in(pid, r.blocked_in); }, std::chrono::seconds(10),
                                    std::chrono::milliseconds(1));
        for (int fd = 0; fd <= 2; fd++) {
            std::error_code ec;
            o.std_fds.push_back(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec));
        }
        kill(pid, r.signal);
    }
    o.status = testing_support::wait_child(pid);
    o.run_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    if (r.out == Out::FILE)
        o.out = read_file(dir + "/.stdout");
    if (r.out != Out::NO_READER)
        o.out += slurp(out[0]);
    if (o.out.rfind(filler, 0) == 0)
        o.out.erase(0, filler.size());
    o.err = slurp(err[0]);
    o.app = describe(app);
    return o;
}

std::string lines() { return replay::console_lines(answers); }
const std::string cannot_create = "Cannot create 'VELK.APP'\n", cannot_write = "Cannot write 'VELK.APP'\n";

} // namespace

// Standard output that cannot take the failure and the answers: stderr gets
// them. A write past a file-size limit or into a dead pipe is an error the
// program reports, never its death.
TEST(NothingLost, Table)
{
    const std::string file = "file " + replay::app_file(answers);
    struct Case {
        const char *name;
        Rough rough;
        int status;
        std::string out, err, app;
    } cases[] = {
        {"directory", {App::DIRECTORY}, 1, cannot_create + lines(), "VELK.APP: Is a directory\n", "directory"},
        {"full device", {App::FULL}, 1, cannot_write + lines(), "VELK.APP: No space left on device\n",
         "link to /dev/full"},
        {"file-size limit", {App::OLD, Out::PIPE, false, 50}, 1, cannot_write + lines(),
         "VELK.APP: File too large\n", file.substr(0, 5 + 50)},
        {"stdout closed", {App::DIRECTORY, Out::CLOSED}, 1, "",
         "Cannot create 'VELK.APP'\nVELK.APP: Is a directory\n" + lines(), "directory"},
        {"stdout on /dev/full", {App::FULL, Out::DEV_FULL}, 1, "",
         "Cannot write 'VELK.APP'\nVELK.APP: No space left on device\n" + lines(), "link to /dev/full"},
        {"stdout a pipe nobody reads", {App::DIRECTORY, Out::NO_READER}, 1, "",
         "Cannot create 'VELK.APP'\nVELK.APP: Is a directory\n" + lines(), "directory"},
        {"limit, stdout closed", {App::OLD, Out::CLOSED, false, 50}, 1, "",
         "Cannot write 'VELK.APP'\nVELK.APP: File too large\n" + lines(), file.substr(0, 5 + 50)},
        // stdout takes the first 60 bytes and fails: stderr gets all of it,
        // what stdout got included, as nobody may read a file cut short.
        {"stdout cut short by the limit", {App::DIRECTORY, Out::FILE, false, 60}, 1,
         (cannot_create + lines()).substr(0, 60), "VELK.APP: Is a directory\n" + cannot_create + lines(), "directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run(c.rough);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.app, c.app);
    }
}

// A FIFO nobody reads blocks the save, as it would for any program; a signal
// still ends the run, through the failure that reports the answers. The
// program's fds 0-2 were on /dev/null where they had been closed.
TEST(NothingLost, SignalWhileAFifoBlocksTheSave)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Rough r;
        r.app = App::FIFO;
        r.signal = sig;
        r.close_in = true;
        Outcome o = run(r);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, cannot_create + lines());
        EXPECT_EQ(o.err, "VELK.APP: Interrupted system call\n");
        EXPECT_EQ(o.app, "fifo");
        ASSERT_EQ(o.std_fds.size(), 3u);
        EXPECT_EQ(o.std_fds[0], "/dev/null");
        EXPECT_EQ(o.std_fds[1].rfind("pipe:", 0), 0u) << o.std_fds[1];
    }
    Rough r;
    r.app = App::FIFO;
    r.signal = SIGTERM;
    r.out = Out::CLOSED;
    Outcome o = run(r);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Cannot create 'VELK.APP'\nVELK.APP: Interrupted system call\n" + lines());
    ASSERT_EQ(o.std_fds.size(), 3u);
    EXPECT_EQ(o.std_fds[1], "/dev/null");
    // Closed stderr too: the file opened must not become fd 2.
    r.out = Out::PIPE;
    r.close_err = true;
    o = run(r);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, cannot_create + lines());
    ASSERT_EQ(o.std_fds.size(), 3u);
    EXPECT_EQ(o.std_fds[2], "/dev/null");
}

// A failed save's report blocked on stdout (a pipe nobody drains, a terminal
// paused with Ctrl+S): a signal then gives stdout up for stderr, and the run
// ends, rather than the write being tried again for ever.
TEST(NothingLost, SignalWhileTheReportBlocksOnStdout)
{
    Rough r;
    r.app = App::DIRECTORY;
    r.out = Out::STUCK;
    r.signal = SIGTERM;
    r.blocked_in = SYS_write;
    Outcome o = run(r);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, cannot_create + "VELK.APP: Is a directory\n" + lines());
    EXPECT_EQ(o.app, "directory");
}

// A signal at each step of the save (the open that empties the file, the
// write, the close) waits for the save to finish: the new file is complete,
// and the run then ends with status 1.
TEST(NothingLost, SignalAtEachStepOfTheSave)
{
    const std::string complete = "file " + replay::app_file(answers);
    for (const char *call : {"openat", "write", "close"})
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " at " + call);
            Rough r;
            r.signal = sig;
            r.inject = call;
            Outcome o = run(r);
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, "");
            EXPECT_EQ(o.app, complete);
        }
}

// SIGTERM, SIGINT or SIGHUP at a random moment of a run: VELK.APP is always
// either the old file untouched or the complete new one; stdout stays
// empty, and stderr says where the file is once it is saved, or nothing.
TEST(NothingLost, SignalsAtRandomMoments)
{
    // How long a run takes here, signal-free: the middle of a few.
    std::vector<long> took;
    for (int i = 0; i < 7; i++) {
        Outcome o = run({});
        ASSERT_EQ(o.status, 0);
        took.push_back(o.run_us);
    }
    std::sort(took.begin(), took.end());
    const long run_us = took[took.size() / 2];

    const std::string complete = "file " + replay::app_file(answers), old = "file " + old_file;
    std::mt19937 rng(15);
    const int sigs[] = {SIGTERM, SIGINT, SIGHUP};
    int untouched = 0, saved = 0, saved_then_ended = 0, before_start = 0;
    const int runs = 400;
    for (int i = 0; i < runs; i++) {
        Rough r;
        r.signal = sigs[i % 3];
        r.delay_us = (int)std::uniform_real_distribution<>(0, 1.2 * run_us)(rng);
        Outcome o = run(r);
        SCOPED_TRACE("run " + std::to_string(i) + ", " + strsignal(r.signal) + " after " +
                     std::to_string(r.delay_us) + " us");
        EXPECT_EQ(o.out, "");
        bool said_saved = o.err.rfind("Saved /", 0) == 0 && o.err.find('\n') + 1 == o.err.size() &&
                          o.err.size() > 10 && o.err.compare(o.err.size() - 10, 10, "/VELK.APP\n") == 0;
        EXPECT_TRUE(o.err.empty() || (said_saved && o.app == complete)) << o.err;
        EXPECT_TRUE(said_saved || o.status != 0) << "saved without saying where";
        if (o.app == old && o.status == 1)
            untouched++;
        else if (o.app == old && o.status == 128 + r.signal)
            before_start++; // came before the program's first instruction
        else if (o.app == complete && o.status == 0)
            saved++;
        else if (o.app == complete && o.status == 1)
            saved_then_ended++;
        else
            ADD_FAILURE() << "status " << o.status << ", VELK.APP: " << o.app;
    }
    // The moments reached both sides of the save.
    EXPECT_GT(untouched + before_start, 0);
    EXPECT_GT(saved + saved_then_ended, 0);
    std::printf("%d runs of about %ld us: %d untouched, %d ended before the program started, %d saved, "
                "%d saved and then ended by the signal\n",
                runs, run_us, untouched, before_start, saved, saved_then_ended);
}
