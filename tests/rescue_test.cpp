// Rescue files: where they go by the environment, and that one never
// replaces another or lands where it cannot be whole.
#include "host/host.h"
#include "host/rescue_file.h"
#include "host/start.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(Rescue, FolderFromTheEnvironment)
{
    struct Case {
        const char *data, *home; // nullptr: unset
        std::string want;
    } cases[] = {
        {"/d", "/h", "/d/velk"},
        {nullptr, "/h", "/h/.local/share/velk"},
        {"", "/h", "/h/.local/share/velk"},
        {"rel/dir", "/h", "/h/.local/share/velk"}, // a relative one is ignored
        {"/d", nullptr, "/d/velk"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.data ? c.data : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        c.data ? setenv("XDG_DATA_HOME", c.data, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(std::string(host::rescue_folder()), c.want);
    }
}

namespace {

// Writes the answers' two files under one number; the first's path, or "".
std::string write_pair(const std::string &folder, const std::string &text, const std::string &app)
{
    RescuePart parts[2] = {{"answers-", ".txt", text.data(), text.size()}, {"VELK-", ".APP", app.data(), app.size()}};
    char path[RESCUE_PATH_MAX];
    return rescue_write(folder.c_str(), parts, 2, path) ? path : "";
}

mode_t mode(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// Each rescue takes the lowest number none of its files has, never
// replacing one; the files and the folders made for them are the user's
// alone, whatever the umask.
TEST(Rescue, NewFilesOnly)
{
    testing_support::ScratchDir dir;
    std::string folder = dir + "/share/velk";
    mode_t umask_was = umask(0);

    EXPECT_EQ(write_pair(folder, "first\n", "A1"), folder + "/answers-1.txt");
    EXPECT_EQ(mode(dir + "/share"), 0700u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(folder + "/answers-1.txt"), 0600u);
    EXPECT_EQ(mode(folder + "/VELK-1.APP"), 0600u);
    EXPECT_EQ(write_pair(folder, "second\n", "A2"), folder + "/answers-2.txt");
    // Number 3 taken by one file of the pair, 4 by the other.
    testing_support::write_file(folder + "/answers-3.txt", "someone's\n");
    testing_support::write_file(folder + "/VELK-4.APP", "someone's app\n");
    EXPECT_EQ(write_pair(folder, "fifth\n", "A5"), folder + "/answers-5.txt");
    umask(umask_was);
    EXPECT_EQ(testing_support::read_file(folder + "/answers-1.txt"), "first\n");
    EXPECT_EQ(testing_support::read_file(folder + "/VELK-1.APP"), "A1");
    EXPECT_EQ(testing_support::read_file(folder + "/answers-3.txt"), "someone's\n");
    EXPECT_FALSE(fs::exists(folder + "/VELK-3.APP"));
    EXPECT_FALSE(fs::exists(folder + "/answers-4.txt"));
    EXPECT_EQ(testing_support::read_file(folder + "/VELK-4.APP"), "someone's app\n");
    EXPECT_EQ(testing_support::read_file(folder + "/answers-5.txt"), "fifth\n");
    EXPECT_EQ(testing_support::read_file(folder + "/VELK-5.APP"), "A5");

    // No folder known, or a file stands where the folder would be.
    EXPECT_EQ(write_pair("", "lost\n", ""), "");
    testing_support::write_file(dir + "/velk", "a file\n");
    EXPECT_EQ(write_pair(dir + "/velk", "lost\n", ""), "");
    EXPECT_EQ(testing_support::read_file(dir + "/velk"), "a file\n");
}

// With nothing typed there is nothing to keep, whatever ends the run: no
// file, no folder, and nothing said.
TEST(Rescue, NothingTypedKeepsNothing)
{
    testing_support::ScratchDir dir;
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(std::string(rescue_keep_answers()), "");
    EXPECT_FALSE(fs::exists(dir + "/velk"));
}

#ifndef __has_feature
#define __has_feature(x) 0
#endif

// The host's start traps a fault's signal sent from outside as an ending
// (nothing typed here: status 1, nothing kept), while a real fault, or the
// program's own abort, still ends it by its signal.
TEST(Signals, FaultsSentAreEndingsRealOnesFaults)
{
    host::start(0, nullptr);
    EXPECT_EXIT(abort(), testing::KilledBySignal(SIGABRT), "");
    EXPECT_EXIT(__builtin_trap(), testing::KilledBySignal(SIGILL), "");
#if !defined(__SANITIZE_ADDRESS__) && !__has_feature(address_sanitizer)
    // Under AddressSanitizer the handler passes a real fault on to the
    // sanitizer's own, which reports it instead.
    EXPECT_EXIT(raise(SIGSEGV), testing::KilledBySignal(SIGSEGV), "");
#endif
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS}) {
        SCOPED_TRACE(strsignal(sig));
        EXPECT_EXIT(
            {
                pid_t self = getpid();
                if (fork() == 0) {
                    kill(self, sig);
                    _exit(0);
                }
                for (;;)
                    pause();
            },
            testing::ExitedWithCode(1), "");
    }
}

// A path of RESCUE_PATH_MAX bytes, its terminating zero included, is kept;
// one byte more is refused whole, with no file left.
TEST(Rescue, PathAtTheLengthLimit)
{
    testing_support::ScratchDir dir;
    const std::string file = "/answers-1.txt";
    for (size_t over : {0, 1}) {
        SCOPED_TRACE(over ? "one byte too long" : "at the limit");
        // Folders of 200 bytes a name, the last one what is left.
        std::string folder = dir + (over ? "/b" : "/a");
        const size_t want = RESCUE_PATH_MAX - 1 + over - file.size();
        for (size_t left; (left = want - folder.size()) > 0;)
            folder += left == 1 ? std::string("f") : "/" + std::string(std::min<size_t>(200, left - 1), 'f');
        ASSERT_EQ(folder.size() + file.size() + 1, RESCUE_PATH_MAX + over);
        EXPECT_EQ(write_pair(folder, "kept\n", "A"), over ? "" : folder + file);
        std::error_code too_long;
        EXPECT_EQ(fs::exists(folder + file, too_long), !over);
    }
}
