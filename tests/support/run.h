// Running a built program in a scratch directory, for tests.
#pragma once
#include "scratch.h"

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct Run {
    int status = -1;    // exit status, or 128 + signal
    std::string out;    // standard output
    std::string err;    // standard error
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

// Reads fd to its end and closes it.
std::string slurp(int fd);

// In a forked child: applies env (as for run), reads standard input from
// /dev/null, writes standard output and error to dir/.stdout and dir/.stderr
// and enters dir. Ends the child with status 126 if any of that fails.
void enter_child(const std::string &dir, const std::vector<std::string> &env);

// In a forked child: executes argv (argv[0] searched on PATH), or ends the
// child with status 127.
[[noreturn]] void exec_child(const std::vector<std::string> &argv);

// A pipe whose ends close on exec and when it goes: a child's stream is
// dup2'd from one end in spawn's setup.
struct Pipe {
    int read = -1, write = -1;
    Pipe(); // aborts when none can be made
    ~Pipe();
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    void close_read();
    void close_write();
    // What was written to it, once the write end is closed (here too).
    std::string drain();
};

// Forks a child that runs setup (its streams, folder, environment, limits,
// privileges; it may _exit with a status of its own) and then executes the
// first of argvs it can (argv[0] searched on PATH), or ends with status
// 127. Returns the child's pid once it has executed or ended.
int spawn(const std::function<void()> &setup, const std::vector<std::vector<std::string>> &argvs);

// Longest a child run may take; a hung one is killed so that its test fails
// instead of stalling the suite.
constexpr int CHILD_SECONDS = 30;

// Waits for the child pid: its exit status, or 128 + signal. After seconds
// it is killed and the result is -1.
int wait_child(int pid, int seconds = CHILD_SECONDS);

// Runs argv[0] with the given arguments in dir, standard input closed.
// env entries ("NAME=value") are added to the environment; an entry "NAME="
// removes NAME.
Run run(const std::vector<std::string> &argv, const std::string &dir,
        const std::vector<std::string> &env = {});

// Runs the headless program in dir with the given script text.
Run run_headless(const std::string &script, const std::string &dir);

} // namespace testing_support
