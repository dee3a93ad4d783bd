// The real windowed program treated roughly: a flood of keys into one
// answer, odd closing keys, displays that are not there or go away, saves
// that fail.
#include "picture.h"
#include "replay_kit.h"
#include "run.h"
#include "xsession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

using namespace e2e;
using replay::Screen;
using testing_support::eventually;

namespace {

// Written before the program starts, to show it is left alone on failure.
const std::string existing = "Handle:older run\r\n";

// The program at 1024 x 768 with an earlier VELK.APP in its directory, or
// with a directory of that name where it cannot be created (uncreatable).
Options session(const std::vector<std::string> &wrap = {}, bool close_stdout = false, bool uncreatable = false,
                const std::vector<std::string> &env = {})
{
    return {.file = uncreatable ? "" : existing, .file_is_dir = uncreatable, .env = env, .wrap = wrap,
            .close_stdout = close_stdout};
}

bool await_size(Session &s, const std::string &want, int ms = 10000)
{
    return eventually([&] { return s.size() == want; }, std::chrono::milliseconds(ms));
}

// Answers "Zq7" and nine empty ones and gives the closing key, with
// VELK.APP uncreatable: the failure's text must come over the closing
// screen in the console font while the program waits under it; true once
// a key has taken it away.
bool fail_into_window(Session &s, const std::string &text, bool then_key = true)
{
    if (!s.focus() || !s.keys({"Z", "q", "7", "Return"}) || !s.keys(std::vector<std::string>(9, "Return")) ||
        !s.keys({"space"}))
        return false;
    Screen closing = replay::run(replay::Script().type("Zq7").enters(10).dump("closing")).screen("closing");
    std::string shown = await_rows(s.x, s.win, 1, with_console(closing, text), 0, replay::H - 1, 10000);
    EXPECT_EQ(shown, "") << "the failure's text in the window";
    EXPECT_EQ(s.app.wait(0), -1) << "the run ended under its text";
    return shown.empty() && (!then_key || s.keys({"space"}));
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

// Polls the window until rows y0..y1 show want; the last difference if not.
std::string await_rows(Session &s, const Screen &want, int y0, int y1, int ms = 10000)
{
    auto fault = [&]() -> std::string {
        Shot shot;
        if (!screenshot(s.x, s.win, &shot))
            return "no screenshot";
        Screen got;
        got.px = to_indices(shot, 1);
        return replay::diff(got, want, 0, y0, replay::W - 1, y1);
    };
    return eventually(fault, std::chrono::milliseconds(ms), std::chrono::milliseconds(50));
}

// The program under strace, writing its trace to path. LeakSanitizer
// cannot work under ptrace.
std::vector<std::string> traced(const std::string &path, const std::string &calls)
{
    const char *asan = getenv("ASAN_OPTIONS");
    std::string no_leak_check = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0";
    // Writes whole, however long.
    return {"env", no_leak_check, "strace", "-f", "-y", "-qqq", "-s", "1048576", "-o", path, "-e", "trace=" + calls};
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

    Session s(session());
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.tool({"xdotool", "type", "--delay", "0", typed}, 120000));
    EXPECT_EQ(await_rows(s, want, BANNER_BOTTOM + 1, replay::H - 1), "");
    EXPECT_EQ(s.app.wait(0), -1) << "the program ended under the flood";
    ASSERT_TRUE(s.keys(std::vector<std::string>(11, "Return")));
    EXPECT_TRUE(s.saved());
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
        Session s(session());
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.keys({"M", "o", "Return"}));
        ASSERT_TRUE(s.keys(std::vector<std::string>(9, "Return")));
        ASSERT_EQ(await_rows(s, closing, 0, replay::H - 1), "");
        if (c.full_screen_and_back) {
            std::string windowed = s.size();
            ASSERT_TRUE(s.keys({"alt+Return"}));
            EXPECT_TRUE(await_size(s, "1024x768")) << "no full screen";
            ASSERT_TRUE(s.focus());
            ASSERT_TRUE(s.keys({"alt+Return"}));
            EXPECT_TRUE(await_size(s, windowed)) << "not back from full screen";
            EXPECT_EQ(s.app.wait(0), -1) << "Alt+Enter ended the closing screen";
            ASSERT_TRUE(s.focus());
        }
        ASSERT_TRUE(s.keys({c.closing}));
        EXPECT_TRUE(s.saved());
        EXPECT_EQ(s.app.wait(10000), 0);
        EXPECT_EQ(s.file(), replay::app_file({"Mo"}));
    }
}

// No display to show the window on: failure 3 at once, its message all the
// user sees, whatever stands in for a display (a server that is not there,
// SDL's invisible drivers); an earlier VELK.APP untouched, or none made.
TEST(Hostile, NoDisplay)
{
    const testing_support::ScratchDir runtime;
    const std::string none = "No display: DISPLAY is not set and no Wayland compositor's socket was found\n",
                      compositor = "The Wayland compositor wayland-59999 could not be reached or refused the window\n";
    const struct {
        std::vector<std::string> env;
        bool existing;
        std::string why; // the one line on stderr
    } cases[] = {
        {{"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="}, false, none},
        {{"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="}, true, none},
        {{"DISPLAY=:59999", "WAYLAND_DISPLAY="}, true, "The X server :59999 could not be reached (x11 not available)\n"},
        {{"DISPLAY=no-such-host.invalid:0", "WAYLAND_DISPLAY="}, true,
         "The X server no-such-host.invalid:0 could not be reached (x11 not available)\n"},
        {{"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=offscreen"}, true, "SDL's offscreen driver shows nothing\n"},
        {{"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=dummy"}, true, "SDL's dummy driver shows nothing\n"},
        {{"DISPLAY=", "XDG_RUNTIME_DIR=", "WAYLAND_DISPLAY=wayland-59999"}, true, none},
        {{"DISPLAY=", "XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=wayland-59999"}, true, compositor},
        {{"DISPLAY=", "XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY="}, true, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env[0] + " " + c.env.back() + (c.existing ? "" : ", no VELK.APP"));
        testing_support::ScratchDir dir;
        if (c.existing)
            testing_support::write_file(dir + "/VELK.APP", existing);
        testing_support::Run r = testing_support::run({"/usr/bin/timeout", "20", VELK_APP}, dir, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Error initializing graphics");
        EXPECT_EQ(r.err, c.why) << "failure 3 keeps its message on stdout, the reason on stderr";
        if (c.existing)
            EXPECT_EQ(testing_support::read_file(dir + "/VELK.APP"), existing);
        else
            EXPECT_FALSE(std::filesystem::exists(dir + "/VELK.APP"));
    }
}

// The X server goes away mid-question or at the closing screen: the run
// ends with status 1, VELK.APP untouched, and the answers typed so far (the
// one being typed too) on stdout after a line saying the display was lost,
// and in a rescue file. Standard output a terminal that takes nothing
// (stopped with Ctrl+S) is given up: stderr has it all, a file the answers.
TEST(Hostile, DisplayLost)
{
    std::vector<LostCase> cases = lost_cases();
    cases.push_back(cases.front());
    cases.back().name = "first answer, stdout a stopped terminal";
    for (LostCase &c : cases) {
        SCOPED_TRACE(c.name);
        bool stopped = &c == &cases.back();
        Screen want = replay::run(c.shown).screen("shown");
        Session s(session(stopped ? std::vector<std::string>{STOPPED_TTY} : std::vector<std::string>{}));
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.keys(c.keys));
        // The program has taken every key once its screen shows them all.
        ASSERT_EQ(await_rows(s, want, c.closing ? 0 : BANNER_BOTTOM + 1, replay::H - 1), "");
        ASSERT_TRUE(kill_server()) << "no X server of our own";
        EXPECT_EQ(s.app.wait(10000), 1);
        std::string said = "The display was lost.\n" + replay::console_lines(c.answers);
        // Nobody may read stdout: the answers are kept in a file as well.
        std::string kept = s.dir + "/.data/velk/answers-1.txt";
        EXPECT_EQ(s.app.out(), stopped ? "" : said);
        EXPECT_EQ(s.app.err(), (stopped ? said : "") + "The answers are kept in " + kept + "\n");
        EXPECT_EQ(testing_support::read_file(kept), replay::console_lines(c.answers));
        EXPECT_EQ(s.file(), existing);
    }
}

// The window program ended mid-question where no rescue file can be made
// (no data folder named): stderr says why and has the answers typed so far,
// and stdout, no terminal here, has them as well.
TEST(Hostile, NoRescueFileCanBeMade)
{
    const std::string why = "The answers could not be kept in a file: neither XDG_DATA_HOME nor HOME names a folder\n";
    const std::string lines = replay::console_lines({"Mo", "Re"});
    const struct {
        const char *name;
        bool lost; // the X server goes away, else SIGTERM
    } cases[] = {{"SIGTERM", false}, {"the display lost", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Session s(session({}, false, false, {"XDG_DATA_HOME=", "HOME="}));
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.keys({"M", "o", "Return", "R", "e"}));
        Screen mid = replay::run(replay::Script().type("Mo").key(replay::ENTER).type("Re").dump("mid")).screen("mid");
        ASSERT_EQ(await_rows(s, mid, BANNER_BOTTOM + 1, replay::H - 1), "");
        if (c.lost) {
            ASSERT_TRUE(kill_server()) << "no X server of our own";
        } else {
            s.app.signal(SIGTERM);
        }
        EXPECT_EQ(s.app.wait(10000), 1);
        EXPECT_EQ(s.app.out(), (c.lost ? "The display was lost.\n" : "") + lines);
        EXPECT_EQ(s.app.err(), why + lines);
        EXPECT_EQ(s.file(), existing);
    }
}

// The X server goes away while the window shows where the file was saved
// (stdout is no terminal): the file is saved, so the run ends with status 0
// and nothing more is said or kept.
TEST(Hostile, DisplayLostAfterTheSave)
{
    Session s(session());
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.keys({"M", "o", "Return"}));
    ASSERT_TRUE(s.keys(std::vector<std::string>(9, "Return")));
    ASSERT_TRUE(s.keys({"space"}));
    std::string saved = "Saved " + s.dir + "/VELK.APP\n";
    ASSERT_TRUE(eventually([&] { return s.app.err() == saved; }, std::chrono::seconds(10)));
    EXPECT_EQ(s.app.wait(200), -1) << "no line on the screen to lose";
    ASSERT_TRUE(kill_server()) << "no X server of our own";
    EXPECT_EQ(s.app.wait(10000), 0);
    EXPECT_EQ(s.app.out(), "");
    EXPECT_EQ(s.app.err(), saved);
    EXPECT_EQ(s.file(), replay::app_file({"Mo"}));
    EXPECT_FALSE(std::filesystem::exists(s.dir + "/.data/velk"));
}

// The window's place and size as the X server has them, "X,Y WxH", or the
// screen's with root.
std::string geometry(Session &s, bool root = false)
{
    Xvfb::Out r = s.x.run(root ? std::vector<std::string>{"xwininfo", "-root"}
                               : std::vector<std::string>{"xdotool", "getwindowgeometry", "--shell", s.win});
    std::map<std::string, std::string> v;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        for (const char *key : {"X=", "Y=", "WIDTH=", "HEIGHT="})
            if (line.rfind(key, 0) == 0)
                v[key] = line.substr(std::strlen(key));
        for (const char *key : {"  Width: ", "  Height: "})
            if (line.rfind(key, 0) == 0)
                v[key[2] == 'W' ? "WIDTH=" : "HEIGHT="] = line.substr(std::strlen(key));
    }
    return (root ? "0,0" : v["X="] + "," + v["Y="]) + " " + v["WIDTH="] + "x" + v["HEIGHT="];
}

// The screen made smaller under the window (xrandr) with no window manager
// to move it: the window comes back onto the screen, whole, and the run
// goes on.
TEST(Hostile, ScreenShrunkUnderTheWindow)
{
    Session s(session());
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_EQ(geometry(s), "192,144 640x480") << "not where the opening size puts it";
    s.x.run({"xrandr", "--fb", "640x480"}); // it fails to move the one output, and shrinks the screen
    if (geometry(s, true) != "0,0 640x480")
        GTEST_SKIP() << "this X server's screen cannot be made smaller: " << geometry(s, true);
    EXPECT_TRUE(eventually([&] { return geometry(s) == "0,0 640x480"; }, std::chrono::seconds(5))) << geometry(s);
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.keys({"M", "o", "Return"}));
    ASSERT_TRUE(s.keys(std::vector<std::string>(9, "Return")));
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_TRUE(s.saved());
    EXPECT_EQ(s.app.wait(10000), 0);
    EXPECT_EQ(s.file(), replay::app_file({"Mo"}));
}

// A failed save with standard output a terminal (script(1) gives it one, and
// keeps what it shows in ./typescript): the user reads the console there, so
// the window waits for no key and no rescue file is written.
TEST(Hostile, FailureOnATerminalKeepsNoFile)
{
    Session s(session({"script", "-qec"}, false, true));
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.keys({"Z", "q", "7", "Return"}));
    ASSERT_TRUE(s.keys(std::vector<std::string>(9, "Return")));
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_EQ(s.app.wait(10000), 1) << "still running: a box waits under a terminal";
    std::string shown = testing_support::read_file(s.dir + "/typescript");
    EXPECT_NE(shown.find("Cannot create 'VELK.APP'"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Handle:Zq7"), std::string::npos) << shown;
    EXPECT_FALSE(std::filesystem::exists(s.dir + "/.data/velk"));
}

// A failure after the window is up (failure 4 or 5) with standard output no
// terminal, as when started from the desktop's menu: stdout keeps its exact
// text; the ten lines go to a new rescue file beside an earlier one, which
// stays as it was, and stderr names it. The window shows the console's text
// below the closing screen's in the console font, the system's reason under
// the message, the rescue file's path and the VELK-N.APP to upload instead
// after it if there is one, and the key that closes it, until a key. The X server has no fonts and no
// other process is started, so nothing of the answers is on any command line.
// Started with fd 1 closed, stderr has all of it, the X connection does not
// take fd 1, and no byte of the failure goes to a socket.
TEST(Hostile, FailureSeenFromTheMenu)
{
    const std::string lines = replay::console_lines({"Zq7"});
    struct Case {
        const char *name;
        std::vector<std::string> env;
        bool full; // VELK.APP on a full device (failure 5), else a directory (failure 4)
        bool kept;
        bool stdout_closed = false; // started with fd 1 closed: stderr has it all
        bool lost = false;          // the X server goes away under the text: nothing more is said
        int signal = 0;             // sent under the text, which it ends with nothing more (no strace here)
    } cases[] = {
        {"cannot create, data folder", {}, false, true},
        {"cannot create, no data folder", {"XDG_DATA_HOME=", "HOME="}, false, false},
        {"cannot write, data folder", {}, true, true},
        {"cannot create, stdout closed at start", {}, false, true, true},
        {"cannot create, the X server gone under the text", {}, false, true, false, true},
        {"cannot create, SIGTERM under the text", {}, false, true, false, false, SIGTERM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScratchDir traces;
        std::string trace = traces + "/trace";
        Options o = session(c.signal ? std::vector<std::string>{}
                                     : traced(trace, "execve,connect,write,writev,sendmsg,sendto,pwrite64"),
                            c.stdout_closed, !c.full, c.env);
        o.xvfb_args = {"-fp", "built-ins"};
        Session s(o);
        ASSERT_FALSE(s.win.empty()) << "no window";
        if (c.full) {
            ASSERT_EQ(unlink((s.dir + "/VELK.APP").c_str()), 0);
            ASSERT_EQ(symlink("/dev/full", (s.dir + "/VELK.APP").c_str()), 0);
        }
        std::string folder = s.dir + "/.data/velk";
        std::filesystem::create_directories(folder);
        testing_support::write_file(folder + "/answers-1.txt", "an earlier run's\n");
        std::string message = c.full ? "Cannot write 'VELK.APP'" : "Cannot create 'VELK.APP'";
        std::string kept = folder + "/answers-2.txt";
        std::string said = c.kept ? "The answers are kept in " + kept + "\n" : "";
        std::string why = c.full ? "VELK.APP: No space left on device\n" : "VELK.APP: Is a directory\n";
        std::string upload = c.kept ? "Upload " + folder + "/VELK-2.APP instead of VELK.APP.\n" : "";
        ASSERT_TRUE(fail_into_window(s, message + "\n" + why + lines + said + upload + "Press any key to close this window.\n",
                                     !c.lost && !c.signal));
        // With no rescue file stderr says why, and has the answers too.
        if (!c.kept)
            said = "The answers could not be kept in a file: neither XDG_DATA_HOME nor HOME names a folder\n" + lines;
        if (c.lost) {
            ASSERT_TRUE(kill_server()) << "no X server of our own";
        }
        if (c.signal)
            s.app.signal(c.signal);
        EXPECT_EQ(s.app.wait(10000), 1);

        std::string reason = c.full ? "VELK.APP: No space left on device\n" : "VELK.APP: Is a directory\n";
        if (c.stdout_closed) {
            EXPECT_EQ(s.app.err(), message + "\n" + reason + lines + said);
        } else {
            EXPECT_EQ(s.app.out(), message + "\n" + lines);
            EXPECT_EQ(s.app.err(), reason + said);
        }
        EXPECT_EQ(testing_support::read_file(folder + "/answers-1.txt"), "an earlier run's\n");
        EXPECT_EQ(std::filesystem::exists(kept), c.kept);
        if (c.kept) {
            EXPECT_EQ(testing_support::read_file(kept), lines);
        }
        if (c.signal)
            continue;
        // The program started no other program, the answers in its arguments;
        // its X connection is never fd 1 (closed at the start, the first free
        // one), and no byte of the failure goes to a socket (strace -y names
        // each descriptor).
        std::ifstream in(trace);
        int programs = 0, connections = 0, to_stderr = 0;
        std::string program; // the first process traced
        for (std::string line; std::getline(in, line);) {
            std::string pid = line.substr(0, line.find(' '));
            if (program.empty())
                program = pid;
            bool answer = line.find("Zq7") != std::string::npos || line.find("Cannot ") != std::string::npos;
            if (line.find("execve(") != std::string::npos && line.find("= 0") != std::string::npos) {
                programs++;
                EXPECT_EQ(line.find("Zq7"), std::string::npos) << line;
                continue;
            }
            if (pid != program)
                continue;
            bool socket = line.find("<UNIX") != std::string::npos || line.find("<socket:") != std::string::npos;
            if (line.find("connect(") != std::string::npos && socket) {
                connections++;
                EXPECT_EQ(line.find("connect(1<"), std::string::npos) << line;
            }
            if (answer && socket)
                ADD_FAILURE() << "written to a socket: " << line;
            if (answer && line.find("(2<") != std::string::npos)
                to_stderr++;
        }
        EXPECT_EQ(programs, c.stdout_closed ? 2 : 1) << "the program started others"; // the shell closing fd 1 first
        EXPECT_GT(connections, 0) << "the trace saw no X connection";
        if (c.stdout_closed) {
            EXPECT_GT(to_stderr, 0) << "the trace saw nothing written to stderr";
        }
    }
}
