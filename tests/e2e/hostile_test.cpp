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
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace e2e;
using replay::Screen;
using testing_support::eventually;

namespace {

constexpr int BANNER_BOTTOM = 100;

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
// VELK.APP uncreatable: the failure's message box must come while the
// program waits under it; true once its key is given.
bool fail_into_box(Session &s)
{
    if (!s.focus() || !s.keys({"Z", "q", "7", "Return"}) || !s.keys(std::vector<std::string>(9, "Return")) ||
        !s.keys({"space"}))
        return false;
    std::string box = find_box(s.x, s.win, 10000);
    EXPECT_FALSE(box.empty()) << "no message box";
    EXPECT_EQ(s.app.wait(0), -1) << "the run ended under its box";
    return !box.empty() && s.tool({"xdotool", "key", "--window", box, "Return"});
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
    // Writes whole: the X requests of a message box come in one of 8 KiB.
    return {"env", no_leak_check, "strace", "-f", "-y", "-qqq", "-s", "1048576", "-o", path, "-e", "trace=" + calls};
}

// The bytes of one of strace's quoted strings, from just after its quote;
// at ends past the closing quote.
std::string unquote(const std::string &line, size_t *at)
{
    std::string out;
    size_t i = *at;
    while (i < line.size() && line[i] != '"') {
        char c = line[i++];
        if (c != '\\' || i >= line.size()) {
            out += c;
            continue;
        }
        char e = line[i++];
        if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int k = 0; k < 2 && i < line.size() && line[i] >= '0' && line[i] <= '7'; k++)
                v = v * 8 + (line[i++] - '0');
            out += (char)v;
        } else if (e == 'x' && i + 1 < line.size()) {
            out += (char)std::stoi(line.substr(i, 2), nullptr, 16);
            i += 2;
        } else {
            static const std::string from = "ntvfr", to = "\n\t\v\f\r";
            size_t k = from.find(e);
            out += k == std::string::npos ? e : to[k];
        }
    }
    *at = i + 1;
    return out;
}

// The text that X clients in a trace drew with the core text requests, in
// order: every X connection's byte stream (write, writev, sendmsg of one
// process to one descriptor, from the connection set-up on) walked request
// by request. A message box's words show here however its font splits them.
std::string drawn_text(const std::string &trace)
{
    std::map<std::string, std::string> streams; // "pid fd" -> bytes
    std::set<std::string> cut;                  // a write strace shortened
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream head(line);
        std::string pid, call;
        head >> pid >> call;
        size_t open = call.find('(');
        if (open == std::string::npos)
            continue;
        std::string name = call.substr(0, open);
        if (name != "write" && name != "writev" && name != "sendmsg")
            continue;
        std::string key = pid + " " + std::to_string(std::atoi(call.c_str() + open + 1));
        std::string &bytes = streams[key];
        const std::string mark = name == "write" ? ", \"" : "iov_base=\"";
        for (size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at)) {
            at += mark.size();
            bytes += unquote(line, &at);
            if (line.compare(at, 3, "...") == 0)
                cut.insert(key);
        }
    }
    auto u16 = [](const std::string &b, size_t i) { return (size_t)(uint8_t)b[i] | (size_t)(uint8_t)b[i + 1] << 8; };
    std::string text;
    for (const auto &[key, b] : streams) {
        // Little-endian set-up, protocol 11: the stream is an X connection.
        if (cut.count(key) || b.size() < 12 || b.compare(0, 4, std::string("l\0\13\0", 4)) != 0)
            continue;
        size_t i = 12 + (u16(b, 6) + 3) / 4 * 4 + (u16(b, 8) + 3) / 4 * 4;
        while (i + 4 <= b.size()) {
            size_t len = u16(b, i + 2) * 4;
            if (len == 0 && i + 8 <= b.size()) // big request
                len = (u16(b, i + 4) | u16(b, i + 6) << 16) * 4;
            if (len < 4 || i + len > b.size())
                break;
            uint8_t op = b[i];
            if (op == 74 || op == 75) { // PolyText8, PolyText16: items after 16 bytes
                int width = op == 74 ? 1 : 2;
                for (size_t k = i + 16; k + 2 <= i + len;) {
                    uint8_t n = b[k];
                    if (n == 255) { // a font change
                        k += 5;
                        continue;
                    }
                    for (size_t c = 0; c < n && k + 2 + (c + 1) * width <= i + len; c++)
                        text += b[k + 2 + c * width + width - 1];
                    k += 2 + n * width;
                }
            } else if (op == 76 || op == 77) { // ImageText8, ImageText16
                int width = op == 76 ? 1 : 2;
                for (size_t c = 0; c < (uint8_t)b[i + 1] && i + 16 + (c + 1) * width <= i + len; c++)
                    text += b[i + 16 + c * width + width - 1];
            }
            i += len;
        }
    }
    return text;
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
    const struct {
        std::vector<std::string> env;
        bool existing;
    } cases[] = {
        {{"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="}, false},
        {{"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="}, true},
        {{"DISPLAY=:59999", "WAYLAND_DISPLAY="}, true},
        {{"DISPLAY=no-such-host.invalid:0", "WAYLAND_DISPLAY="}, true},
        {{"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=offscreen"}, true},
        {{"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=dummy"}, true},
        {{"DISPLAY=", "XDG_RUNTIME_DIR=", "WAYLAND_DISPLAY=wayland-59999"}, true},
        {{"DISPLAY=", "XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=wayland-59999"}, true},
        {{"DISPLAY=", "XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY="}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env[0] + " " + c.env.back() + (c.existing ? "" : ", no VELK.APP"));
        testing_support::ScratchDir dir;
        if (c.existing)
            testing_support::write_file(dir + "/VELK.APP", existing);
        testing_support::Run r = testing_support::run({"/usr/bin/timeout", "20", VELK_APP}, dir, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Error initializing graphics");
        EXPECT_EQ(r.err, "") << "failure 3 says only its message";
        if (c.existing)
            EXPECT_EQ(testing_support::read_file(dir + "/VELK.APP"), existing);
        else
            EXPECT_FALSE(std::filesystem::exists(dir + "/VELK.APP"));
    }
}

// The X server goes away mid-question or at the closing screen: the run
// ends with status 1, VELK.APP untouched, and the answers typed so far (the
// one being typed too) on stdout after a line saying the display was lost,
// and in a rescue file.
TEST(Hostile, DisplayLost)
{
    for (LostCase &c : lost_cases()) {
        SCOPED_TRACE(c.name);
        Screen want = replay::run(c.shown).screen("shown");
        Session s(session());
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.keys(c.keys));
        // The program has taken every key once its screen shows them all.
        ASSERT_EQ(await_rows(s, want, c.closing ? 0 : BANNER_BOTTOM + 1, replay::H - 1), "");
        ASSERT_TRUE(kill_server()) << "no X server of our own";
        EXPECT_EQ(s.app.wait(10000), 1);
        EXPECT_EQ(s.app.out(), "The display was lost.\n" + replay::console_lines(c.answers));
        // Nobody may read stdout: the answers are kept in a file as well.
        std::string kept = s.dir + "/.data/velk/answers-1.txt";
        EXPECT_EQ(s.app.err(), "The answers are kept in " + kept + "\n");
        EXPECT_EQ(testing_support::read_file(kept), replay::console_lines(c.answers));
        EXPECT_EQ(s.file(), existing);
    }
}

// Started with fd 1 closed, the program must not find its X connection
// there: the failure and the answers go to stderr, and no byte of them is
// written to a socket by the program (strace -y names each descriptor); the
// message box it then shows draws the message as it should.
TEST(Hostile, StdoutClosedAtStart)
{
    testing_support::ScratchDir traces;
    std::string trace = traces + "/trace";
    Session s(session(traced(trace, "connect,write,writev,sendmsg,sendto,pwrite64"), true, true));
    ASSERT_FALSE(s.win.empty()) << "no window";
    // fd 1 is /dev/null, no terminal: the box waits for its key.
    ASSERT_TRUE(fail_into_box(s));
    EXPECT_EQ(s.app.wait(10000), 1);
    std::string kept = s.dir + "/.data/velk/answers-1.txt";
    EXPECT_EQ(s.app.err(), "Cannot create 'VELK.APP'\nVELK.APP: Is a directory\n" + replay::console_lines({"Zq7"}) +
                               "The answers are kept in " + kept + "\n");

    std::ifstream in(trace);
    int connections = 0, to_stderr = 0;
    std::string program; // the first process traced; the box is drawn by a child
    for (std::string line; std::getline(in, line);) {
        std::string pid = line.substr(0, line.find(' '));
        if (program.empty())
            program = pid;
        if (pid != program)
            continue;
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
    std::string drawn = drawn_text(trace);
    EXPECT_NE(drawn.find("Cannot create 'VELK.APP'"), std::string::npos) << "the box drew: " << drawn;
}

// The same failure with standard output a terminal (script(1) gives it one,
// and keeps what it shows in ./typescript): the user reads the console, so no
// box waits for a key and no rescue file is written.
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
// stays as it was, and stderr and a message box over the window name it.
// Where no data folder is known the box shows the lines themselves. The
// box's text is read from the text requests it sends the X server.
TEST(Hostile, FailureSeenFromTheMenu)
{
    const std::string lines = replay::console_lines({"Zq7"});
    struct Case {
        const char *name;
        std::vector<std::string> env;
        bool full;     // VELK.APP on a full device (failure 5), else a directory (failure 4)
        bool kept;
    } cases[] = {
        {"cannot create, data folder", {}, false, true},
        {"cannot create, no data folder", {"XDG_DATA_HOME=", "HOME="}, false, false},
        {"cannot write, data folder", {}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScratchDir traces;
        std::string trace = traces + "/trace";
        Session s(session(traced(trace, "write,writev,sendmsg"), false, !c.full, c.env));
        ASSERT_FALSE(s.win.empty()) << "no window";
        if (c.full) {
            ASSERT_EQ(unlink((s.dir + "/VELK.APP").c_str()), 0);
            ASSERT_EQ(symlink("/dev/full", (s.dir + "/VELK.APP").c_str()), 0);
        }
        std::string folder = s.dir + "/.data/velk";
        std::filesystem::create_directories(folder);
        testing_support::write_file(folder + "/answers-1.txt", "an earlier run's\n");
        ASSERT_TRUE(fail_into_box(s));
        EXPECT_EQ(s.app.wait(10000), 1);

        std::string message = c.full ? "Cannot write 'VELK.APP'" : "Cannot create 'VELK.APP'";
        std::string reason = c.full ? "VELK.APP: No space left on device\n" : "VELK.APP: Is a directory\n";
        EXPECT_EQ(s.app.out(), message + "\n" + lines);
        std::string kept = folder + "/answers-2.txt";
        std::string said = c.kept ? "The answers are kept in " + kept + "\n" : "";
        EXPECT_EQ(s.app.err(), reason + said);
        EXPECT_EQ(testing_support::read_file(folder + "/answers-1.txt"), "an earlier run's\n");
        EXPECT_EQ(std::filesystem::exists(kept), c.kept);
        if (c.kept) {
            EXPECT_EQ(testing_support::read_file(kept), lines);
        }

        std::string drawn = drawn_text(trace);
        EXPECT_NE(drawn.find(message), std::string::npos) << "the box drew: " << drawn;
        if (c.kept) {
            EXPECT_NE(drawn.find("The answers are kept in"), std::string::npos) << drawn;
            EXPECT_NE(drawn.find(kept), std::string::npos) << drawn;
        } else {
            EXPECT_NE(drawn.find("Handle:Zq7"), std::string::npos) << drawn;
            EXPECT_NE(drawn.find("Affils:"), std::string::npos) << drawn;
        }
    }
}
