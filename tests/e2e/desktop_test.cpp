// The window program as a desktop application: its command line, its icon
// and class, the failure shown in the window, the closing screen that saves
// when closed, and where the saved file went.
#include "picture.h"
#include "replay_kit.h"
#include "run.h"
#include "xsession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;
using replay::Screen;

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

// --help (or -h) and --version answer on stdout and end with status 0
// without opening a window; any other argument is ignored as before.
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
        {{"-h"}, 0, "help"},
        {{"-hv"}, 1, "Error initializing graphics"},
        {{"--version=2"}, 1, "Error initializing graphics"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        testing_support::ScratchDir dir;
        std::vector<std::string> argv = {VELK_APP};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        testing_support::Run r = testing_support::run(argv, dir, NO_DISPLAY);
        EXPECT_EQ(r.status, c.status);
        if (c.out == "help") {
            EXPECT_EQ(r.out.rfind("Usage: velk_app [-h | --help | --version]\n", 0), 0u) << r.out;
            for (const char *part : {"Alt+Enter", "Ctrl+V", "VELK.APP", "Saved PATH", "Exit status: 0", "1 after"})
                EXPECT_NE(r.out.find(part), std::string::npos) << part;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_FALSE(exists(dir + "/VELK.APP"));
    }
    // An answer that cannot be written is a failure.
    testing_support::Run full = testing_support::run({"sh", "-c", std::string("exec '") + VELK_APP + "' --version >/dev/full"},
                                                     "/", NO_DISPLAY);
    EXPECT_EQ(full.status, 1);
}

namespace {

} // namespace

// Under a window manager the whole window, title bar and frame included,
// fits the screen, and the picture in it is whole; the window names the
// desktop file as its class and carries the icons drawn for 16, 32 and 64
// pixels. A manager that tells the frame only a while after it is asked is
// waited for.
TEST(Desktop, FitsTheScreenWithItsClassAndIcons)
{
    struct Case {
        int w, h;
        int client_w, client_h; // the picture's size in the window
        bool late = false;      // wm_late_frame instead of openbox
    } cases[] = {
        {640, 480, 0, 0},    // a 4:3 fit of what the frame leaves
        {320, 240, 0, 0},
        {1280, 1024, 640, 480},
        {1280, 1024, 640, 480, true}, // 1280 x 960 without its title bar
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.late ? ", a late frame" : ""));
        Options o;
        o.width = c.w;
        o.height = c.h;
        o.window_manager = !c.late;
        if (c.late)
            o.before = [](Session &s) {
                s.wm = std::make_unique<Client>(s.x, std::vector<std::string>{WM_LATE_FRAME});
                // Its promise made before the program looks.
                if (!testing_support::eventually([&] {
                        return s.x.run({"xprop", "-root", "_NET_SUPPORTED"}).out.find("_NET_REQUEST_FRAME_EXTENTS") !=
                               std::string::npos;
                    }, std::chrono::seconds(10)))
                    s.wm.reset();
            };
        Session s(o);
        ASSERT_TRUE(s.wm) << "no window manager";
        ASSERT_FALSE(s.win.empty()) << "no window";
        const Xvfb &x = s.x;
        const std::string &win = s.win;
        std::vector<unsigned long> frame = xprop_numbers(x.run({"xprop", "-id", win, "-notype", "_NET_FRAME_EXTENTS"}).out);
        ASSERT_EQ(frame.size(), 4u) << "the manager put no frame around the window";
        EXPECT_GT(frame[2], 0u) << "no title bar";
        // Where the manager has put it, once it stands still.
        std::string geometry, last;
        for (int i = 0; i < 100 && (geometry.empty() || geometry != last); i++) {
            last = geometry;
            usleep(50000);
            geometry = x.run({"xwininfo", "-id", win}).out;
        }
        int gx = -1, gy = -1, gw = -1, gh = -1;
        auto field = [&](const char *name) {
            std::string::size_type at = geometry.find(name);
            return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + std::strlen(name));
        };
        gx = field("Absolute upper-left X:");
        gy = field("Absolute upper-left Y:");
        gw = field("Width:");
        gh = field("Height:");
        EXPECT_GE(gx - (int)frame[0], 0);
        EXPECT_GE(gy - (int)frame[2], 0);
        EXPECT_LE(gx + gw + (int)frame[1], c.w);
        EXPECT_LE(gy + gh + (int)frame[3], c.h);
        int room_w = c.w - (int)(frame[0] + frame[1]), room_h = c.h - (int)(frame[2] + frame[3]);
        int want_w = c.client_w ? c.client_w : std::min(room_w, room_h * 4 / 3),
            want_h = c.client_h ? c.client_h : want_w * 3 / 4;
        EXPECT_NEAR(gw, want_w, 1);
        EXPECT_NEAR(gh, want_h, 1);
        // The picture fills the window: the red frame at its top corners.
        Shot shot;
        ASSERT_TRUE(screenshot(x, win, &shot));
        EXPECT_EQ(shot.w, gw);
        EXPECT_EQ(shot.h, gh);
        if (c.client_w) {
            EXPECT_EQ(vga_index(shot.at(1, 1)), 4);
        }

        EXPECT_EQ(x.run({"xprop", "-id", win, "WM_CLASS"}).out,
                  "WM_CLASS(STRING) = \"org.velk.AppGenerator\", \"org.velk.AppGenerator\"\n");
        std::vector<int> sizes;
        EXPECT_EQ(icon_fault(x, win, &sizes), "");
        EXPECT_EQ(sizes, (std::vector<int>{16, 32, 64}));
        s.app.signal(SIGTERM);
        EXPECT_EQ(s.app.wait(5000), 1);
    }
}

namespace {

const std::string ASKING = "Press any key to save VELK.APP";

// The window's title, once it is want; what it last was if not within ms.
std::string await_title(Session &s, const std::string &want, int ms = 5000)
{
    return testing_support::eventually([&] { return s.title() == want ? std::string() : s.title(); },
                                       std::chrono::milliseconds(ms), std::chrono::milliseconds(30));
}

} // namespace

// While the closing screen waits, the title asks for the key that saves;
// closing the window then (through a manager's frame; with none:
// Scenario.ClosedOnTheClosingScreenSaves) saves as that key would, status 0, and ends at
// once. After a key the window shows where the file went, over the closing
// screen in the console font, until another key. Either way stderr names
// the file by its whole path and stdout stays empty.
TEST(Desktop, TheClosingScreenAsksAndClosingSaves)
{
    replay::Script script;
    script.type("Mo").enters(10).dump("closing");
    Screen closing = replay::run(script).screen("closing");
    struct Case {
        const char *name;
        bool window_manager;
        bool close; // the window's close button, else a key
    } cases[] = {
        {"closing key", false, false},
        {"close button of a window manager's frame", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Options o;
        o.file = "Handle:older run\r\n";
        o.window_manager = c.window_manager;
        Session s(o);
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.type("Mo"));
        EXPECT_EQ(s.title(), "Velvet Eclipse Lancer Knights");
        ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
        EXPECT_EQ(await_title(s, ASKING), "");
        EXPECT_EQ(s.app.wait(0), -1);
        std::string saved = "Saved " + s.dir + "/VELK.APP\n";
        if (c.close) {
            ASSERT_TRUE(s.tool({WM_DELETE, s.win}));
            EXPECT_EQ(s.app.wait(5000), 0);
        } else {
            ASSERT_TRUE(s.keys({"space"}));
            EXPECT_EQ(await_rows(s.x, s.win, 1, with_console(closing, saved), 0, replay::H - 1), "");
            EXPECT_EQ(await_title(s, "Velvet Eclipse Lancer Knights"), "");
            EXPECT_EQ(s.app.wait(300), -1) << "ended under the saved file's line";
            ASSERT_TRUE(s.keys({"space"}));
            EXPECT_EQ(s.app.wait(5000), 0);
        }
        EXPECT_EQ(s.file(), replay::app_file({"Mo"}));
        EXPECT_EQ(s.app.out(), "");
        EXPECT_EQ(s.app.err(), saved);
    }
}

// With no key the line saying where the file went leaves by itself after
// 10 s, and the run ends with status 0.
TEST(Desktop, TheSavedLineLeavesByItself)
{
    Session s;
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
    ASSERT_EQ(await_title(s, ASKING), "");
    ASSERT_TRUE(s.keys({"space"}));
    ASSERT_EQ(await_title(s, "Velvet Eclipse Lancer Knights"), "");
    auto shown = std::chrono::steady_clock::now();
    EXPECT_EQ(s.app.wait(15000), 0);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
    EXPECT_GT(took, 9.0);
    EXPECT_LT(took, 12.0);
    EXPECT_EQ(s.file(), replay::app_file({}));
}

// Started from a terminal, whoever started it reads standard output: a
// failure ends at once, as does a run that saved, and neither waits for a
// key in the window.
TEST(Desktop, FromATerminalNothingWaits)
{
    struct Case {
        const char *name;
        bool uncreatable;
        int status;
        const char *said; // in the terminal
    } cases[] = {
        {"saved", false, 0, "Saved "},
        {"cannot create", true, 1, "Cannot create 'VELK.APP'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // script gives the program a terminal for its standard streams.
        e2e::Options o;
        o.file_is_dir = c.uncreatable;
        o.wrap = {"script", "-q", "-e", "/dev/null", "-c"};
        Session s(o);
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
        ASSERT_EQ(await_title(s, ASKING), "");
        ASSERT_TRUE(s.keys({"space"}));
        EXPECT_EQ(s.app.wait(3000), c.status);
        EXPECT_NE(s.app.out().find(c.said), std::string::npos) << s.app.out();
    }
}
