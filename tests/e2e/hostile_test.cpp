// The real windowed program treated roughly: a flood of keys into one
// answer, odd closing keys, displays that are not there or go away.
#include "replay_kit.h"
#include "run.h"
#include "xsession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace e2e;
using replay::Screen;

namespace {

constexpr int BANNER_BOTTOM = 100;

struct Session {
    Xvfb x{1024, 768};
    std::string dir = testing_support::scratch_dir();
    // Written before the program starts, to show it is left alone on failure.
    std::string existing = "Handle:older run\r\n";
    App app;
    std::string win;

    // uncreatable: a directory stands where VELK.APP would go.
    explicit Session(const std::vector<std::string> &wrap = {}, bool close_stdout = false, bool uncreatable = false)
        : app((seed(uncreatable), &x), dir, {}, wrap, close_stdout), win(x.ok() ? find_window(x, 10000) : "")
    {
    }
    void seed(bool uncreatable)
    {
        if (uncreatable)
            mkdir((dir + "/VELK.APP").c_str(), 0755);
        else
            testing_support::write_file(dir + "/VELK.APP", existing);
    }
    ~Session()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
    bool tool(const std::vector<std::string> &argv, int ms = 10000) { return x.run(argv, ms).status == 0; }
    bool focus() { return tool({"xdotool", "windowfocus", "--sync", win}); }
    bool keys(const std::vector<std::string> &names)
    {
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "15"};
        argv.insert(argv.end(), names.begin(), names.end());
        return tool(argv);
    }
    std::string file() const { return testing_support::read_file(dir + "/VELK.APP"); }
    // The window's size as the X server has it, "WxH".
    std::string size()
    {
        Xvfb::Out r = x.run({"xdotool", "getwindowgeometry", "--shell", win});
        std::string w, h;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("WIDTH=", 0) == 0)
                w = line.substr(6);
            if (line.rfind("HEIGHT=", 0) == 0)
                h = line.substr(7);
        }
        return w + "x" + h;
    }
    bool await_size(const std::string &want, int ms = 10000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (size() != want)
            if (std::chrono::steady_clock::now() > end)
                return false;
        return true;
    }
    // Kills the session's X server, this process's Xvfb child.
    bool kill_server()
    {
        pid_t server = 0;
        std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
        for (pid_t c; children >> c;) {
            std::ifstream comm("/proc/" + std::to_string(c) + "/comm");
            std::string name;
            if (comm >> name && name == "Xvfb")
                server = c;
        }
        return server > 1 && kill(server, SIGKILL) == 0;
    }
};

// Polls the window until rows y0..y1 show want; the last difference if not.
std::string await_rows(Session &s, const Screen &want, int y0, int y1, int ms = 10000)
{
    std::string last = "no screenshot";
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        Shot shot;
        if (screenshot(s.x, s.win, &shot)) {
            Screen got;
            got.px = to_indices(shot, 1);
            last = replay::diff(got, want, 0, y0, replay::W - 1, y1);
            if (last.empty())
                return last;
        }
        usleep(50000);
    } while (std::chrono::steady_clock::now() < end);
    return last;
}

// 10,000 printable characters from the US keyboard, shifted ones included,
// so that no key needs remapping while they are typed.
std::string flood()
{
    const std::string keys =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !@#$%^&*()-_=+[]{};:'\",.<>/?`~|\\";
    std::string s;
    uint32_t r = 12345;
    while (s.size() < 10000) {
        r = r * 1103515245u + 12345u;
        s += keys[(r >> 16) % keys.size()];
    }
    return s;
}

} // namespace

// 10,000 keys typed as fast as xdotool can into the first answer: nothing
// crashes, the echo and the stored answer are exactly the first 80 typed.
TEST(Hostile, TenThousandKeysIntoOneAnswer)
{
    const std::string typed = flood();
    const std::string kept = typed.substr(0, 80);
    replay::Script script;
    script.type(kept).dump("typed");
    Screen want = replay::run(script).screen("typed");

    Session s;
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.tool({"xdotool", "type", "--delay", "0", typed}, 120000));
    EXPECT_EQ(await_rows(s, want, BANNER_BOTTOM + 1, replay::H - 1), "");
    EXPECT_EQ(s.app.wait(0), -1) << "the program ended under the flood";
    ASSERT_TRUE(s.keys(std::vector<std::string>(11, "Return")));
    EXPECT_EQ(s.app.wait(10000), 0);
    EXPECT_EQ(s.file(), replay::app_file({kept}));
}

// The closing screen ends on any key: ones with no character (an arrow, a
// function key, Ctrl+Break) and Ctrl+C, which is a key here, not a signal.
// Alt+Enter belongs to the window and does not end it: the window goes to
// full screen and back, and the program is still there.
TEST(Hostile, OddClosingKeys)
{
    struct Case {
        bool full_screen_and_back;
        std::string closing;
    } cases[] = {
        {false, "Up"},
        {false, "ctrl+c"},
        {false, "F1"},
        {false, "ctrl+Pause"},
        {true, "Left"},
    };
    replay::Script script;
    script.enters(10).dump("closing").key(' ');
    Screen closing = replay::run(script).screen("closing");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.closing);
        Session s;
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.keys({"M", "o", "Return"}));
        ASSERT_TRUE(s.keys(std::vector<std::string>(9, "Return")));
        ASSERT_EQ(await_rows(s, closing, 0, replay::H - 1), "");
        if (c.full_screen_and_back) {
            std::string windowed = s.size();
            ASSERT_TRUE(s.keys({"alt+Return"}));
            EXPECT_TRUE(s.await_size("1024x768")) << "no full screen";
            ASSERT_TRUE(s.focus());
            ASSERT_TRUE(s.keys({"alt+Return"}));
            EXPECT_TRUE(s.await_size(windowed)) << "not back from full screen";
            EXPECT_EQ(s.app.wait(0), -1) << "Alt+Enter ended the closing screen";
            ASSERT_TRUE(s.focus());
        }
        ASSERT_TRUE(s.keys({c.closing}));
        EXPECT_EQ(s.app.wait(10000), 0);
        EXPECT_EQ(s.file(), replay::app_file({"Mo"}));
    }
}

// No display to show the window on: failure 3 at once, whatever stands in
// for a display (a server that is not there, SDL's invisible drivers).
TEST(Hostile, NoDisplay)
{
    const std::vector<std::vector<std::string>> envs = {
        {"DISPLAY=", "WAYLAND_DISPLAY="},
        {"DISPLAY=:59999", "WAYLAND_DISPLAY="},
        {"DISPLAY=no-such-host.invalid:0", "WAYLAND_DISPLAY="},
        {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=offscreen"},
        {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=dummy"},
        {"DISPLAY=", "WAYLAND_DISPLAY=wayland-59999"},
    };
    for (const auto &env : envs) {
        SCOPED_TRACE(env[0] + " " + env.back());
        std::string dir = testing_support::scratch_dir();
        testing_support::write_file(dir + "/VELK.APP", "Handle:older run\r\n");
        testing_support::Run r = testing_support::run({"/usr/bin/timeout", "20", VELK_APP}, dir, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Error initializing graphics");
        EXPECT_EQ(testing_support::read_file(dir + "/VELK.APP"), "Handle:older run\r\n");
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
}

// The X server goes away mid-question or at the closing screen: the run
// ends with status 1, VELK.APP untouched, and the answers typed so far (the
// one being typed too) on stdout after a line saying the display was lost.
TEST(Hostile, DisplayLost)
{
    const std::vector<std::string> all = {"Mo", "Bx", "3", "", "", "555", "", "", "", "end"};
    struct Case {
        const char *name;
        std::vector<std::string> keys; // xdotool key names
        replay::Script shown;          // the same keys, for the screen to wait for
        std::vector<std::string> answers;
    } cases[] = {
        {"first answer", {"M", "o"}, replay::Script().type("Mo"), {"Mo"}},
        {"second answer, Backspace",
         {"M", "o", "Return", "B", "e", "BackSpace", "x"},
         replay::Script().type("Mo").key(replay::ENTER).type("Be").key(replay::BACKSPACE).type("x"),
         {"Mo", "Bx"}},
        {"closing screen",
         {"M", "o", "Return", "B", "x", "Return", "3", "Return", "Return", "Return", "5", "5", "5", "Return",
          "Return", "Return", "Return", "e", "n", "d", "Return"},
         replay::Script(), all},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool closing = c.answers.size() == 10;
        if (closing) {
            for (const std::string &a : all)
                c.shown.type(a).key(replay::ENTER);
        }
        Screen want = replay::run(c.shown.dump("shown").key(' ')).screen("shown");
        Session s;
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.keys(c.keys));
        // The program has taken every key once its screen shows them all.
        ASSERT_EQ(await_rows(s, want, closing ? 0 : BANNER_BOTTOM + 1, replay::H - 1), "");
        ASSERT_TRUE(s.kill_server()) << "no X server of our own";
        EXPECT_EQ(s.app.wait(10000), 1);
        EXPECT_EQ(s.app.out(), "The display was lost.\n" + replay::console_lines(c.answers));
        EXPECT_EQ(s.app.err(), "");
        EXPECT_EQ(s.file(), s.existing);
    }
}

// Started with fd 1 closed, the program must not find its X connection
// there: the failure and the answers go to stderr, and no byte of them is
// written to a socket (strace -y names each descriptor).
TEST(Hostile, StdoutClosedAtStart)
{
    std::string trace = testing_support::scratch_dir() + "/trace";
    // LeakSanitizer cannot work under ptrace.
    const char *asan = getenv("ASAN_OPTIONS");
    std::string no_leak_check = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0";
    Session s({"env", no_leak_check, "strace", "-f", "-y", "-qqq", "-s", "4096", "-o", trace, "-e",
               "trace=connect,write,writev,sendmsg,sendto,pwrite64"},
              true, true);
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.keys({"Z", "q", "7", "Return"}));
    ASSERT_TRUE(s.keys(std::vector<std::string>(9, "Return")));
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_EQ(s.app.wait(10000), 1);
    EXPECT_EQ(s.app.err(),
              "Cannot create 'VELK.APP'\nVELK.APP: Is a directory\n" + replay::console_lines({"Zq7"}));

    std::ifstream in(trace);
    int connections = 0, to_stderr = 0;
    for (std::string line; std::getline(in, line);) {
        bool socket = line.find("<UNIX") != std::string::npos || line.find("<socket:") != std::string::npos;
        if (line.find("connect(") != std::string::npos && socket) {
            connections++;
            EXPECT_EQ(line.find("connect(1<"), std::string::npos) << line;
        }
        bool answer = line.find("Zq7") != std::string::npos || line.find("Cannot create") != std::string::npos;
        if (answer && socket)
            ADD_FAILURE() << "written to a socket: " << line;
        if (answer && line.find("(2<") != std::string::npos)
            to_stderr++;
    }
    EXPECT_GT(connections, 0) << "the trace saw no X connection";
    EXPECT_GT(to_stderr, 0) << "the trace saw nothing written to stderr";
    std::filesystem::remove_all(std::filesystem::path(trace).parent_path());
}
