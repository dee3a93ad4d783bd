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
#include <map>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::ScratchDir;
using testing_support::write_file;

namespace {

// 0x1F and 0x7F next to printable neighbours: the console escapes exactly
// the codes below 32 and DEL.
const std::vector<std::string> answers = {"Ax", "B\x1F o", "", "\x1B[2J", "", "x\ny", "", "~\x7F", "", "end"};
// Answers whose file passes 1,024 bytes: each newline is CR LF in it.
const std::vector<std::string> long_answers(10, std::string(80, '\n'));

const std::string old_file = "Handle:older run\r\n";
// A name of 230 characters, longer than the part a save's folder keeps.
const std::string long_name(230, 'L');

// What stands at VELK.APP before the run, and what is there after it.
// FULL_FS: the old file on a small filesystem with no room left; LEFTOVER:
// the old file beside the folder a run killed during its save left;
// HELD_LEFTOVER: the same, but its run still holds it, unseen from here as
// in another PID namespace; LONG_LEFTOVER: VELK.APP a link to a file whose
// name is too long for the folder's name to hold whole, with a killed run's
// folder for it; BIND_MOUNTED: a file mounted over the old one.
// STUCK_FIFO: a FIFO whose reader holds it full and never reads.
enum class App { OLD, NONE, DIRECTORY, FULL, FIFO, FULL_FS, LEFTOVER, HELD_LEFTOVER, LONG_LEFTOVER, BIND_MOUNTED,
                 STUCK_FIFO };
// Where standard output goes.
// FILE: a file in the run's directory, which the file-size limit cuts short;
// STUCK: a pipe already full, whose reader reads only once the run is over.
enum class Out { PIPE, CLOSED, DEV_FULL, NO_READER, FILE, STUCK };
// Where rescue files go: the data folder, none named (HOME and
// XDG_DATA_HOME unset), a file where the folder would be, a full disk.
enum class Data { FOLDER, UNNAMED, A_FILE, FULL_FS };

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
    long fsize = -1;      // RLIMIT_FSIZE, if >= 0
    int signal = 0;       // sent once the program is blocked opening the FIFO, or holds
    int delay_us = -1;    // or sent this long after the program started
    std::string call{};   // or strace acts at the first such call (on VELK.APP, by_name)
    std::string action{}; // what it does there: "signal=N", "error=EIO"
    bool by_name = false;
    int held = -1;        // type this many answers (and half the next), then hold
    bool nohup = false;   // SIGHUP ignored when the program starts
    int then_signal = 0;  // sent after signal, unless that ended the run
    const std::vector<std::string> *typed = &answers;
    bool close_err = false;
    bool stuck_err = false; // stderr a full pipe too, read once the run is over
    bool again = false;     // then a whole run in the same folder
    long blocked_in = SYS_openat; // the call the program is blocked in when signal is sent
    Data data = Data::FOLDER;
};

struct Outcome {
    bool skipped = false;             // the machine cannot set this run up
    int status = -1;
    std::string out, err, app;        // the scratch folder's path is $DIR in err
    std::map<std::string, std::string> kept; // the rescue folder's files
    std::map<std::string, mode_t> modes;     // and their modes, the folder's as "."
    std::vector<std::string> leftovers;      // what of the save's own is left beside VELK.APP
    std::vector<std::string> left_by_first;  // the same before the run again
    int again_status = -1;
    std::vector<std::string> std_fds;        // fds 0-2 as the blocked program had them
    bool outlived_first = false;             // still running a while after the first signal
    std::string held_left;                   // HELD_LEFTOVER's file after the run
    long run_us = 0;                         // from the program's start to its end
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

std::string script(const Rough &r)
{
    replay::Script s;
    const std::vector<std::string> &typed = *r.typed;
    for (size_t i = 0; i < typed.size(); i++) {
        if ((int)i == r.held)
            return s.type(typed[i].substr(0, typed[i].size() / 2)).hold(".held").text;
        s.type(typed[i]).key(replay::ENTER);
    }
    if (r.held >= (int)typed.size())
        return s.hold(".held").text;
    return s.key(0x3920).text;
}

// A tmpfs of its own, filled: false where we may not mount one.
bool full_filesystem(const std::string &at)
{
    fs::create_directory(at);
    if (mount("velk-test", at.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        return false;
    write_file(at + "/VELK.APP", old_file);
    std::ofstream fill(at + "/filler", std::ios::binary);
    std::string block(4096, 'x');
    while (fill.write(block.data(), (std::streamsize)block.size()) && fill.flush()) {
    }
    return true;
}

Outcome run(const Rough &r)
{
    ScratchDir dir;
    std::string work = dir.path();
    Outcome o;
    if (r.app == App::FULL_FS) {
        work = dir + "/small";
        if (!full_filesystem(work)) {
            o.skipped = true;
            return o;
        }
    }
    if (r.data == Data::FULL_FS && !full_filesystem(dir + "/.data")) {
        o.skipped = true;
        return o;
    }
    if (r.data == Data::A_FILE) {
        fs::create_directory(dir + "/.data");
        write_file(dir + "/.data/velk", "a file\n");
    }
    std::string app = work + "/VELK.APP";
    int held = -1, stuck_reader = -1, stuck_writer = -1;
    switch (r.app) {
    case App::OLD: write_file(app, old_file); break;
    case App::NONE: break;
    case App::DIRECTORY: fs::create_directory(app); break;
    case App::FULL: fs::create_symlink("/dev/full", app); break;
    case App::FIFO: mkfifo(app.c_str(), 0600); break;
    case App::STUCK_FIFO:
        mkfifo(app.c_str(), 0600);
        stuck_reader = open(app.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        stuck_writer = open(app.c_str(), O_WRONLY | O_CLOEXEC);
        if (stuck_reader < 0 || stuck_writer < 0)
            std::abort();
        stuck_filler(stuck_writer);
        break;
    case App::FULL_FS: break;
    case App::LEFTOVER:
        write_file(app, old_file);
        // pid 2^22+1 is past any pid_max: that run is surely gone.
        fs::create_directory(work + "/.VELK.APP.4194305-0.new");
        write_file(work + "/.VELK.APP.4194305-0.new/VELK.APP", "Handle:half");
        break;
    case App::HELD_LEFTOVER:
        write_file(app, old_file);
        fs::create_directory(work + "/.VELK.APP.4194305-0.new");
        write_file(work + "/.VELK.APP.4194305-0.new/VELK.APP", "Handle:half");
        held = open((work + "/.VELK.APP.4194305-0.new").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (held < 0 || flock(held, LOCK_EX) != 0)
            std::abort();
        break;
    case App::LONG_LEFTOVER:
        write_file(work + "/" + long_name, old_file);
        fs::create_symlink(long_name, app);
        fs::create_directory(work + "/." + long_name.substr(0, 200) + ".4194305-0.new");
        write_file(work + "/." + long_name.substr(0, 200) + ".4194305-0.new/VELK.APP", "Handle:half");
        break;
    case App::BIND_MOUNTED:
        write_file(app, "");
        write_file(work + "/.bound", old_file);
        if (mount((work + "/.bound").c_str(), app.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            o.skipped = true;
            return o;
        }
        break;
    }
    std::string sp = dir + "/.script";
    write_file(sp, script(r));

    testing_support::Pipe out, err;
    if (r.out == Out::NO_READER)
        out.close_read();
    std::string filler = r.out == Out::STUCK ? stuck_filler(out.write) : "";
    std::string err_filler = r.stuck_err ? stuck_filler(err.write) : "";
    auto setup = [&] {
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull < 0 || chdir(work.c_str()) != 0)
            _exit(126);
        setenv("XDG_DATA_HOME", (dir + "/.data").c_str(), 1);
        if (r.data == Data::UNNAMED) {
            unsetenv("XDG_DATA_HOME");
            unsetenv("HOME");
        }
        dup2(devnull, 0);
        dup2(err.write, 2);
        if (r.out == Out::DEV_FULL) {
            int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
        } else if (r.out == Out::FILE) {
            int file = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(file, 1);
        } else {
            dup2(out.write, 1);
        }
        if (devnull > 2)
            close(devnull);
        if (r.fsize >= 0) {
            struct rlimit rl = {(rlim_t)r.fsize, (rlim_t)r.fsize};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
                _exit(126);
        }
        if (r.nohup)
            signal(SIGHUP, SIG_IGN);
        if (r.out == Out::CLOSED)
            close(1);
        if (r.close_in)
            close(0);
        if (r.close_err)
            close(2);
        if (r.call.empty())
            return;
        // LeakSanitizer cannot work under ptrace.
        const char *asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        // strace says what it matched on its stderr: the program gets ours
        // back through fd 3.
        dup2(2, 3);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    };
    std::vector<std::string> argv = {VELK_HEADLESS, sp};
    if (!r.call.empty()) {
        argv = {"strace", "-f", "-qqq", "-o", "/dev/null"};
        if (r.by_name)
            argv.insert(argv.end(), {"-P", "VELK.APP"});
        argv.insert(argv.end(), {"-e", "trace=" + r.call, "-e", "inject=" + r.call + ":" + r.action + ":when=1",
                                 "/bin/sh", "-c", "exec 2>&3 3>&- \"$0\" \"$1\"", VELK_HEADLESS, sp});
    }
    // Returns once the program has replaced the child.
    int pid = testing_support::spawn(setup, {argv});
    out.close_write();
    err.close_write();
    auto t0 = std::chrono::steady_clock::now();

    if (r.delay_us >= 0) {
        usleep(r.delay_us);
        kill(pid, r.signal);
    } else if (r.signal && r.held >= 0) {
        testing_support::eventually([&] { return fs::exists(work + "/.held"); }, std::chrono::seconds(10),
                                    std::chrono::milliseconds(1));
        kill(pid, r.signal);
        if (r.then_signal) {
            // Ended, the child is a zombie until we wait for it.
            auto ended = [&] {
                std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                std::string line;
                std::getline(stat, line);
                size_t paren = line.rfind(')');
                return paren == std::string::npos || line.compare(paren + 2, 1, "Z") == 0;
            };
            o.outlived_first = !testing_support::eventually(ended, std::chrono::milliseconds(300));
            kill(pid, r.then_signal);
        }
    } else if (r.signal && r.call.empty()) {
        testing_support::eventually([&] { return blocked_in(pid, r.blocked_in); }, std::chrono::seconds(10),
                                    std::chrono::milliseconds(1));
        for (int fd = 0; fd <= 2; fd++) {
            std::error_code ec;
            o.std_fds.push_back(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec));
        }
        kill(pid, r.signal);
    }
    // A run that cannot end by itself is ended, and fails.
    auto ended = [&] {
        siginfo_t info = {};
        return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    };
    if (!testing_support::eventually(ended, std::chrono::seconds(30)))
        kill(pid, SIGKILL);
    o.status = testing_support::wait_child(pid);
    for (int fd : {stuck_reader, stuck_writer})
        if (fd >= 0)
            close(fd);
    o.run_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    if (r.out == Out::FILE)
        o.out = read_file(work + "/.stdout");
    o.out += out.drain();
    if (o.out.rfind(filler, 0) == 0)
        o.out.erase(0, filler.size());
    o.err = err.drain();
    if (o.err.rfind(err_filler, 0) == 0)
        o.err.erase(0, err_filler.size());
    for (size_t at; (at = o.err.find(dir.path())) != std::string::npos;)
        o.err.replace(at, dir.path().size(), "$DIR");
    o.app = describe(app);
    std::string kept = dir + "/.data/velk";
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(kept, ec)) {
        o.kept[e.path().filename()] = read_file(e.path());
        struct stat st;
        stat(e.path().c_str(), &st);
        o.modes[e.path().filename()] = st.st_mode & 07777;
    }
    struct stat st;
    if (stat(kept.c_str(), &st) == 0)
        o.modes["."] = st.st_mode & 07777;
    auto leftovers = [&] {
        std::vector<std::string> left;
        for (const auto &e : fs::directory_iterator(work, ec)) {
            std::string name = e.path().filename();
            if (name[0] == '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0)
                left.push_back(name);
        }
        return left;
    };
    o.leftovers = leftovers();
    if (r.again) {
        o.left_by_first = o.leftovers;
        o.again_status = testing_support::run({VELK_HEADLESS, sp}, work).status;
        o.leftovers = leftovers();
    }
    if (held >= 0) {
        o.held_left = read_file(work + "/.VELK.APP.4194305-0.new/VELK.APP");
        close(held);
    }
    if (r.app == App::LONG_LEFTOVER)
        o.app = "file " + read_file(work + "/" + long_name);
    if (r.app == App::BIND_MOUNTED)
        umount2(app.c_str(), MNT_DETACH);
    if (r.app == App::FULL_FS)
        umount2(work.c_str(), MNT_DETACH);
    if (r.data == Data::FULL_FS)
        umount2((dir + "/.data").c_str(), MNT_DETACH);
    return o;
}

std::string lines(const std::vector<std::string> &typed = answers) { return replay::console_lines(typed); }
const std::string cannot_create = "Cannot create 'VELK.APP'\n", cannot_write = "Cannot write 'VELK.APP'\n";
// What stderr says of a rescue, and what the rescue folder then holds.
const std::string kept_line = "The answers are kept in $DIR/.data/velk/answers-1.txt\n";
std::map<std::string, std::string> rescued(const std::vector<std::string> &typed = answers)
{
    return {{"answers-1.txt", lines(typed)}, {"VELK-1.APP", replay::app_file(typed)}};
}

} // namespace

// A failed save, whatever makes it fail, leaves the old VELK.APP as it was
// (or none, where there was none): never a part of the new one. Standard
// output that cannot take the failure and the answers (closed, failing, full
// with nobody reading) hands them to stderr and to a rescue file. A write
// past a file-size limit or into a dead pipe is an error the program
// reports, never its death.
TEST(NothingLost, Table)
{
    const std::string old = "file " + old_file;
    Rough limit0, limit50, limit1k, eio_open, eio_fsync, eio_rename, full_fs, none_limit;
    limit0.fsize = 0;
    limit50.fsize = 50;
    limit1k.fsize = 1024;
    limit1k.typed = &long_answers;
    none_limit.app = App::NONE;
    none_limit.fsize = 50;
    // By the name the program opens; fd-based calls strace cannot match by
    // a name, and the sanitizers' own first writes come before the file's.
    eio_open.call = "openat", eio_open.action = "error=EIO", eio_open.by_name = true;
    eio_fsync.call = "fsync", eio_fsync.action = "error=EIO";
    eio_rename.call = "renameat", eio_rename.action = "error=EIO";
    full_fs.app = App::FULL_FS;
    Rough closed_limit = limit50, stuck = {App::DIRECTORY, Out::STUCK}, cut_short = {App::DIRECTORY, Out::FILE};
    cut_short.fsize = 60;
    Rough both_stuck = stuck;
    both_stuck.stuck_err = true;
    closed_limit.out = Out::CLOSED;
    struct Case {
        const char *name;
        Rough rough;
        std::string out, err, app;
        bool kept = false; // the answers in a rescue file too
    } cases[] = {
        {"directory", {App::DIRECTORY}, cannot_create + lines(), "VELK.APP: Is a directory\n", "directory"},
        {"full device", {App::FULL}, cannot_write + lines(), "VELK.APP: No space left on device\n",
         "link to /dev/full"},
        {"ulimit -f 0", limit0, cannot_write + lines(), "VELK.APP: File too large\n", old},
        {"file-size limit part way", limit50, cannot_write + lines(), "VELK.APP: File too large\n", old},
        {"ulimit -f 1, a longer file", limit1k, cannot_write + lines(long_answers), "VELK.APP: File too large\n",
         old},
        {"file-size limit, no old file", none_limit, cannot_write + lines(), "VELK.APP: File too large\n",
         "nothing"},
        {"full filesystem", full_fs, cannot_write + lines(), "VELK.APP: No space left on device\n", old},
        {"EIO opening", eio_open, cannot_create + lines(), "VELK.APP: Input/output error\n", old},
        {"EIO flushing to the disk", eio_fsync, cannot_write + lines(), "VELK.APP: Input/output error\n", old},
        {"EIO renaming", eio_rename, cannot_write + lines(), "VELK.APP: Input/output error\n", old},
        {"stdout closed", {App::DIRECTORY, Out::CLOSED}, "",
         "Cannot create 'VELK.APP'\nVELK.APP: Is a directory\n" + lines() + kept_line, "directory", true},
        {"stdout on /dev/full", {App::FULL, Out::DEV_FULL}, "",
         "Cannot write 'VELK.APP'\nVELK.APP: No space left on device\n" + lines() + kept_line, "link to /dev/full",
         true},
        {"stdout a pipe nobody reads", {App::DIRECTORY, Out::NO_READER}, "",
         "Cannot create 'VELK.APP'\nVELK.APP: Is a directory\n" + lines() + kept_line, "directory", true},
        {"stdout a full pipe nobody reads", stuck, "",
         "Cannot create 'VELK.APP'\nVELK.APP: Is a directory\n" + lines() + kept_line, "directory", true},
        // Each given up once, not waited for again at every write.
        {"stdout and stderr full pipes nobody reads", both_stuck, "", "", "directory", true},
        // The limit holds for a rescue file too: stderr alone has them, and
        // says why no file does.
        {"limit, stdout closed", closed_limit, "",
         "Cannot write 'VELK.APP'\nVELK.APP: File too large\n" + lines() +
             "The answers could not be kept in a file: $DIR/.data/velk: File too large\n",
         old},
        // stdout takes the first 60 bytes and fails: stderr gets all of it,
        // what stdout got included, as nobody may read a file cut short.
        {"stdout cut short by the limit", cut_short, (cannot_create + lines()).substr(0, 60),
         "VELK.APP: Is a directory\n" + cannot_create + lines() +
             "The answers could not be kept in a file: $DIR/.data/velk: File too large\n",
         "directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run(c.rough);
        if (o.skipped) {
            std::printf("%s: not run, no tmpfs may be mounted here\n", c.name);
            continue;
        }
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.app, c.app);
        EXPECT_EQ(o.leftovers, std::vector<std::string>{});
        if (c.kept)
            EXPECT_EQ(o.kept, rescued());
        else
            EXPECT_TRUE(o.kept.empty());
    }
}

// A FIFO nobody reads blocks the save, as it would for any program; a signal
// still ends the run, through the failure that reports the answers. The
// program's fds 0-2 were on /dev/null where they had been closed.
TEST(NothingLost, SignalWhileAFifoBlocksTheSave)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) {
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
    EXPECT_EQ(o.err, "Cannot create 'VELK.APP'\nVELK.APP: Interrupted system call\n" + lines() + kept_line);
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

// A save whose write blocks (VELK.APP a FIFO its reader holds full and
// never drains) with an ending held back: once it has taken nothing for
// three seconds it is given up, the answers kept in a rescue file, status 1.
TEST(NothingLost, SaveBlockedInAWriteIsGivenUp)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Rough r;
        r.app = App::STUCK_FIFO;
        r.signal = sig;
        r.blocked_in = SYS_write;
        Outcome o = run(r);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "VELK.APP: the save was given up, as it took nothing for three seconds\n" + kept_line);
        EXPECT_EQ(o.kept, rescued());
        EXPECT_EQ(o.app, "fifo");
    }
}

// A failed save's report held up on stdout (a pipe nobody drains, a terminal
// paused with Ctrl+S), waiting for room: a signal then gives stdout up for
// stderr and the rescue file, and the run ends, rather than the wait going
// on. (Without one the wait ends after three seconds: a row of the table.)
TEST(NothingLost, SignalWhileTheReportBlocksOnStdout)
{
    Rough r;
    r.app = App::DIRECTORY;
    r.out = Out::STUCK;
    r.signal = SIGTERM;
    r.blocked_in = SYS_poll;
    Outcome o = run(r);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, cannot_create + "VELK.APP: Is a directory\n" + lines() + kept_line);
    EXPECT_EQ(o.app, "directory");
    EXPECT_LT(o.run_us, 2500000) << "waited for the stream to give up rather than for the signal";
}

// Every signal that ends a process, at each step of the save that strace can
// name (the folder made beside VELK.APP, the program's open, the flush to
// the disk after its writes, the rename): one that can be held back waits for the save, which
// completes, and the run then ends with status 1; SIGKILL, which nothing
// holds back, leaves the old file as it was, and the next save there
// cleans up after it.
TEST(NothingLost, SignalAtEachStepOfTheSave)
{
    const std::string complete = "file " + replay::app_file(answers), old = "file " + old_file;
    struct Step {
        const char *call;
        bool by_name;
    } steps[] = {{"mkdirat", false}, {"openat", true}, {"fsync", false}, {"renameat", false}};
    for (const Step &step : steps)
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGKILL}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " at " + step.call);
            Rough r;
            r.call = step.call;
            r.by_name = step.by_name;
            r.action = "signal=" + std::to_string(sig);
            r.again = sig == SIGKILL;
            Outcome o = run(r);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, "");
            if (sig == SIGKILL) {
                EXPECT_EQ(o.status, 128 + SIGKILL);
                EXPECT_EQ(o.app, old);
                // Past the folder's making the killed save leaves it; the
                // next save there removes it.
                EXPECT_EQ(o.left_by_first.size(), step.call == std::string("mkdirat") ? 0u : 1u);
                EXPECT_EQ(o.again_status, 0);
                EXPECT_EQ(o.leftovers, std::vector<std::string>{});
            } else {
                EXPECT_EQ(o.status, 1);
                EXPECT_EQ(o.app, complete);
                EXPECT_EQ(o.leftovers, std::vector<std::string>{});
            }
        }
    // What a killed run left is never taken for VELK.APP, and goes, also
    // under a shortened name; what a run still holds stays, whatever its
    // pid says from here.
    const struct {
        App app;
        std::vector<std::string> left;
    } leftovers[] = {
        {App::LEFTOVER, {}},
        {App::LONG_LEFTOVER, {}},
        {App::HELD_LEFTOVER, {".VELK.APP.4194305-0.new"}},
    };
    for (const auto &l : leftovers) {
        SCOPED_TRACE(l.app == App::LEFTOVER ? "left" : l.app == App::LONG_LEFTOVER ? "left, a long name" : "held");
        Rough r;
        r.app = l.app;
        Outcome o = run(r);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "Saved $DIR/VELK.APP\n");
        EXPECT_EQ(o.app, complete);
        EXPECT_EQ(o.leftovers, l.left);
        if (l.app == App::HELD_LEFTOVER) {
            EXPECT_EQ(o.held_left, "Handle:half");
        }
    }
}

// A file mounted over VELK.APP (a bind mount) cannot be renamed over: it is
// written in place, once its old bytes are kept.
TEST(NothingLost, BindMountedFileWrittenInPlace)
{
    Rough r;
    r.app = App::BIND_MOUNTED;
    Outcome o = run(r);
    if (o.skipped)
        GTEST_SKIP() << "no bind mount may be made here";
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "VELK.APP is written in place, as it is a mount point of its own; the old one is kept in "
                     "$DIR/.data/velk/old-VELK-1.APP\nSaved $DIR/VELK.APP\n");
    EXPECT_EQ(o.app, "file " + replay::app_file(answers));
    EXPECT_EQ(o.kept, (std::map<std::string, std::string>{{"old-VELK-1.APP", old_file}}));
    EXPECT_EQ(o.leftovers, std::vector<std::string>{});
}

// Ended from outside before the save, the run keeps the answers typed so
// far, the one being typed included, in a rescue file (and VELK-N.APP
// beside it, ready to upload) that stderr names; status 1, VELK.APP
// untouched. Nothing typed, nothing kept. Under nohup SIGHUP does nothing.
// (A fault's signal sent from outside, kill -SEGV, is one more such ending.)
// The rescue is the user's alone under any umask.
TEST(NothingLost, EndedBeforeTheSave)
{
    const std::string old = "file " + old_file;
    // Two answers and half the third, or the ten and the closing screen.
    const std::vector<std::string> part = {answers[0], answers[1], answers[2].substr(0, answers[2].size() / 2)};
    mode_t umask_was = umask(0);
    // A fault's signal sent by another process is such an ending too.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGABRT, SIGSEGV, SIGBUS, SIGTRAP, SIGSYS,
                    SIGFPE, SIGILL, SIGRTMIN, SIGRTMAX})
        for (int held : {2, 10}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(held) + " answers");
            Rough r;
            r.signal = sig;
            r.held = held;
            Outcome o = run(r);
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, kept_line);
            EXPECT_EQ(o.app, old);
            EXPECT_EQ(o.kept, rescued(held == 2 ? part : answers));
            EXPECT_EQ(o.modes, (std::map<std::string, mode_t>{{".", 0700}, {"answers-1.txt", 0600}, {"VELK-1.APP", 0600}}));
        }
    umask(umask_was);

    const std::vector<std::string> nothing(10);
    Rough none;
    none.signal = SIGTERM;
    none.held = 0;
    none.typed = &nothing;
    Outcome o = run(none);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.kept.empty());
    EXPECT_EQ(o.app, old);
}

// Ended before the save where no rescue file can be made (no folder named,
// a file in the folder's place, a full disk, a file-size limit): stderr
// says why and gets the answers, and so does stdout, which is no terminal.
TEST(NothingLost, NoRescueFileCanBeMade)
{
    const std::vector<std::string> part = {answers[0], answers[1], answers[2].substr(0, answers[2].size() / 2)};
    const std::string why = "The answers could not be kept in a file: ";
    struct Case {
        const char *name;
        Data data;
        long fsize;
        std::string reason;
    } cases[] = {
        {"no folder named", Data::UNNAMED, -1, "neither XDG_DATA_HOME nor HOME names a folder"},
        {"a file in its place", Data::A_FILE, -1, "$DIR/.data/velk: Not a directory"},
        {"a full disk", Data::FULL_FS, -1, "$DIR/.data/velk: No space left on device"},
        {"a file-size limit", Data::FOLDER, 0, "$DIR/.data/velk: File too large"},
    };
    for (const Case &c : cases)
        for (int sig : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.name) + ", " + strsignal(sig));
            Rough r;
            r.signal = sig;
            r.held = 2;
            r.data = c.data;
            r.fsize = c.fsize;
            Outcome o = run(r);
            if (o.skipped) {
                std::printf("%s: not run, no tmpfs may be mounted here\n", c.name);
                continue;
            }
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, why + c.reason + "\n" + lines(part));
            EXPECT_EQ(o.out, lines(part));
            EXPECT_EQ(o.app, "file " + old_file);
            EXPECT_TRUE(o.kept.empty());
        }
}

// Started with SIGHUP ignored (nohup, a shell's background job), the program
// leaves it so: closing the terminal does not end the run, and a SIGTERM
// after it still keeps the answers.
TEST(NothingLost, NohupKeepsSigHupIgnored)
{
    Rough r;
    r.held = 2;
    r.nohup = true;
    r.signal = SIGHUP;
    r.then_signal = SIGTERM;
    Outcome o = run(r);
    EXPECT_TRUE(o.outlived_first) << "SIGHUP ended a run started under nohup";
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, kept_line);

    // Without nohup the same SIGHUP ends it.
    r.nohup = false;
    o = run(r);
    EXPECT_FALSE(o.outlived_first);
    EXPECT_EQ(o.status, 1);
}

// A signal at a random moment of a run: VELK.APP is always either the old
// file untouched or the complete new one; stdout stays empty, and stderr
// names a rescue file exactly when the run ended before its save with an
// answer typed, or says where the file is once it is saved, or nothing.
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
    const int sigs[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    int untouched = 0, saved = 0, saved_then_ended = 0, before_start = 0, kept = 0;
    const int runs = 400;
    for (int i = 0; i < runs; i++) {
        Rough r;
        r.signal = sigs[i % 4];
        r.delay_us = (int)std::uniform_real_distribution<>(0, 1.2 * run_us)(rng);
        Outcome o = run(r);
        SCOPED_TRACE("run " + std::to_string(i) + ", " + strsignal(r.signal) + " after " +
                     std::to_string(r.delay_us) + " us");
        EXPECT_EQ(o.out, "");
        bool rescued = !o.kept.empty();
        bool said_saved = o.err == "Saved $DIR/VELK.APP\n";
        EXPECT_TRUE(o.err == (rescued ? kept_line : "") || (said_saved && o.app == complete)) << o.err;
        EXPECT_TRUE(said_saved || o.status != 0) << "saved without saying where";
        if (o.app == old && o.status == 1) {
            untouched++;
            kept += rescued;
            if (rescued) {
                EXPECT_EQ(o.kept.count("VELK-1.APP"), 1u);
            }
        } else if (o.app == old && o.status == 128 + r.signal && !rescued) {
            before_start++; // came before the program's first instruction
        } else if (o.app == complete && o.status == 0 && !rescued) {
            saved++;
        } else if (o.app == complete && o.status == 1 && !rescued) {
            saved_then_ended++;
        } else {
            ADD_FAILURE() << "status " << o.status << ", VELK.APP: " << o.app << ", rescued " << rescued;
        }
        EXPECT_EQ(o.leftovers, std::vector<std::string>{});
    }
    // The moments reached both sides of the save.
    EXPECT_GT(untouched + before_start, 0);
    EXPECT_GT(saved + saved_then_ended, 0);
    std::printf("%d runs of about %ld us: %d untouched (%d of them with answers kept), %d ended before the "
                "program started, %d saved, %d saved and then ended by the signal\n",
                runs, run_us, untouched, kept, before_start, saved, saved_then_ended);
}
