/*
 * Runs a program as a child process and gathers its exit status and output, alongside small
 * helpers for scratch directories, files and pipes. A run forks through spawn, whose child
 * redirects its streams to files in the run's directory before executing; the parent then waits
 * with a deadline and reads those files back. Because output goes to files, a child that writes a
 * lot cannot block on a full pipe while the parent is still waiting.
 */
#include "run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testing_support {

ScratchDir::ScratchDir()
{
    const char *tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/velk-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so path_ holds the real name afterwards.
    if (!mkdtemp(path_.data()))
        std::abort();
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (ec)
        std::fprintf(stderr, "cannot remove %s: %s\n", path_.c_str(), ec.message().c_str());
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string slurp(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, n);
    close(fd);
    return s;
}

void enter_child(const std::string &dir, const std::vector<std::string> &env)
{
    for (const std::string &e : env) {
        size_t eq = e.find('=');
        // "NAME=" has its '=' at index 4 and size 5, so nothing follows it and the variable is
        // unset.
        if (eq + 1 == e.size())
            unsetenv(e.substr(0, eq).c_str());
        else
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // All opened before chdir, so a relative dir still resolves from the parent's directory.
    int in = open("/dev/null", O_RDONLY);
    int out = open((dir + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0)
        _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
}

namespace {

// Returns only when the exec failed, which lets spawn go on to the next candidate.
void try_exec(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
}

} // namespace

void exec_child(const std::vector<std::string> &argv)
{
    try_exec(argv);
    _exit(127);
}

Pipe::Pipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        std::abort();
    read = fds[0];
    write = fds[1];
}

Pipe::~Pipe()
{
    close_read();
    close_write();
}

void Pipe::close_read()
{
    if (read >= 0)
        close(read);
    read = -1;
}

void Pipe::close_write()
{
    if (write >= 0)
        close(write);
    write = -1;
}

std::string Pipe::drain()
{
    // While this process holds a write end, the read below would never reach end of file.
    close_write();
    std::string s = read >= 0 ? slurp(read) : "";
    // slurp has closed the descriptor; -1 stops the destructor closing it again.
    read = -1;
    return s;
}

int spawn(const std::function<void()> &setup, const std::vector<std::vector<std::string>> &argvs)
{
    // Its write end goes with the exec (or the child's end).
    Pipe started;
    pid_t pid = fork();
    if (pid == 0) {
        close(started.read);
        setup();
        for (const std::vector<std::string> &argv : argvs)
            try_exec(argv);
        _exit(127);
    }
    // The parent's own copy must go first, or the loop below would wait forever. Nothing is ever
    // written: read returns 0 once the child's copy closes.
    started.close_write();
    char c;
    while (::read(started.read, &c, 1) > 0) {
    }
    return pid;
}

int wait_child(int pid, int seconds)
{
    bool ended = false;
    int fd = (int)syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        pollfd p = {fd, POLLIN, 0};
        ended = poll(&p, 1, seconds * 1000) == 1;
        close(fd);
    } else {
        // No pidfds: look every few milliseconds, leaving the child to reap.
        for (int ms = 0; ms < seconds * 1000 && !ended; ms += 5) {
            // Zeroed because waitid also returns 0 when WNOHANG finds no ended child; si_pid then
            // tells the two apart.
            siginfo_t si = {};
            ended = waitid(P_PID, pid, &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == pid;
            if (!ended)
                usleep(5000);
        }
    }
    if (!ended)
        kill(pid, SIGKILL);
    int st = 0;
    // Reaps the child in both cases, so a killed one leaves no zombie.
    waitpid(pid, &st, 0);
    if (!ended)
        return -1;
    // A child ended by SIGABRT (6) gives 134.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

Run run(const std::vector<std::string> &argv, const std::string &dir, const std::vector<std::string> &env)
{
    std::string out_path = dir + "/.stdout", err_path = dir + "/.stderr";
    int pid = spawn([&] { enter_child(dir, env); }, {argv});
    Run r;
    r.status = wait_child(pid);
    r.out = slurp(open(out_path.c_str(), O_RDONLY));
    r.err = slurp(open(err_path.c_str(), O_RDONLY));
    // Removed so that dir keeps only what the program itself left there.
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return r;
}

Run run_headless(const std::string &script, const std::string &dir)
{
    std::string path = dir + "/.script";
    write_file(path, script);
    Run r = run({VELK_HEADLESS, path}, dir);
    unlink(path.c_str());
    return r;
}

} // namespace testing_support
