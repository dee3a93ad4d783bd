// The window program as a desktop application: its command line, its icon
// and class, the failure shown in the window, the closing screen that saves
// when closed, and where the saved file went.
#include "picture.h"
#include "replay_kit.h"
#include "run.h"
#include "xsession.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;

namespace {

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// No display anywhere: a program that tried to open its window would fail
// with failure 3 instead.
const std::vector<std::string> NO_DISPLAY = {"DISPLAY=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET=", "XDG_RUNTIME_DIR="};

} // namespace

// --help and --version answer on stdout and end with status 0 without
// opening a window; any other argument is ignored as before.
TEST(Desktop, CommandLine)
{
    const std::string version = "velk_app 1.0.0\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out; // "help": the usage text
    } cases[] = {
        {{"--version"}, 0, version},
        {{"--help"}, 0, "help"},
        {{"extra", "--version", "--help"}, 0, version}, // the first question asked is answered
        {{"--help", "--version"}, 0, "help"},
        {{"--bogus"}, 1, "Error initializing graphics"},
        {{"-h"}, 1, "Error initializing graphics"},
        {{"--version=2"}, 1, "Error initializing graphics"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string dir = testing_support::scratch_dir();
        std::vector<std::string> argv = {VELK_APP};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        testing_support::Run r = testing_support::run(argv, dir, NO_DISPLAY);
        EXPECT_EQ(r.status, c.status);
        if (c.out == "help") {
            EXPECT_EQ(r.out.rfind("Usage: velk_app [--help | --version]\n", 0), 0u) << r.out;
            for (const char *part : {"Alt+Enter", "Ctrl+V", "VELK.APP", "Saved PATH", "Exit status: 0", "1 after"})
                EXPECT_NE(r.out.find(part), std::string::npos) << part;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_FALSE(exists(dir + "/VELK.APP"));
        rmdir(dir.c_str());
    }
    // An answer that cannot be written is a failure.
    testing_support::Run full = testing_support::run({"sh", "-c", std::string("exec '") + VELK_APP + "' --version >/dev/full"},
                                                     "/", NO_DISPLAY);
    EXPECT_EQ(full.status, 1);
}
