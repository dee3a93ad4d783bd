// The real windowed program treated roughly: a flood of keys into one
// answer, odd closing keys, displays that are not there or go away.
#include "replay_kit.h"
#include "run.h"
#include "xsession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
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
    App app{(seed(), &x), dir};
    std::string win = x.ok() ? find_window(x, 10000) : "";

    void seed() { testing_support::write_file(dir + "/VELK.APP", existing); }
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
// Alt+Enter belongs to the window and does not end it.
TEST(Hostile, OddClosingKeys)
{
    struct Case {
        std::vector<std::string> before; // keys that must not end the screen
        std::string closing;
    } cases[] = {
        {{}, "Up"},
        {{}, "ctrl+c"},
        {{}, "F1"},
        {{}, "ctrl+Pause"},
        {{"alt+Return", "alt+Return"}, "Left"},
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
        for (const std::string &k : c.before) {
            ASSERT_TRUE(s.keys({k}));
            usleep(300000);
            EXPECT_EQ(s.app.wait(0), -1) << k << " ended the closing screen";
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

// The X server goes away mid-question: the run ends, status 1, no file
// written, the older one untouched.
TEST(Hostile, DisplayLostMidQuestion)
{
    Session s;
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.keys({"M", "o"}));
    // The session's X server is this process's Xvfb child.
    pid_t server = 0;
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    for (pid_t c; children >> c;) {
        std::ifstream comm("/proc/" + std::to_string(c) + "/comm");
        std::string name;
        if (comm >> name && name == "Xvfb")
            server = c;
    }
    ASSERT_GT(server, 1) << "no X server of our own";
    ASSERT_EQ(kill(server, SIGKILL), 0);
    EXPECT_EQ(s.app.wait(10000), 1);
    EXPECT_EQ(s.file(), s.existing);
}
