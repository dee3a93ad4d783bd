// The real windowed program in its own Xvfb, typed at with xdotool and
// photographed with ImageMagick's import.
#include "picture.h"
#include "replay_kit.h"
#include "run.h"
#include "xsession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <algorithm>
#include <map>
#include <regex>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace e2e;
using replay::Screen;
using testing_support::eventually;

namespace {

// A spare keycode that carries é for the whole test, so xdotool never remaps
// a key while the program reads it.
constexpr int EACUTE_KEYCODE = 200;

// Pixels lit outside a picture of the given scale centred in the shot.
long lit_outside(const Shot &shot, int scale)
{
    int x0 = (shot.w - replay::W * scale) / 2, y0 = (shot.h - replay::H * scale) / 2;
    long lit = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            if ((x < x0 || x >= x0 + replay::W * scale || y < y0 || y >= y0 + replay::H * scale) && shot.at(x, y))
                lit++;
    return lit;
}

// What to photograph: the window, or the whole screen; its size and the
// picture's scale there.
struct View {
    bool screen;
    int w, h, scale;
};

// What is wrong with the shot's picture, or "".
std::string picture_fault(const Shot &shot, const View &v, const Screen &want, bool banner)
{
    if (shot.w != v.w || shot.h != v.h)
        return "shot is " + std::to_string(shot.w) + "x" + std::to_string(shot.h);
    std::vector<uint8_t> got = to_indices(shot, v.scale);
    std::string rows = rows_diff(got, want, banner ? BANNER_BOTTOM + 1 : 0, replay::H - 1);
    if (!rows.empty())
        return rows;
    if (banner && banner_passes(got, 100000) < 0)
        return "the banner is no frame plus noise and title";
    if (long lit = lit_outside(shot, v.scale))
        return std::to_string(lit) + " pixels lit outside the picture";
    return "";
}

// Polls until the view has its size and shows the whole picture centred at
// its scale on black: below the banner exactly want, the banner a frame with
// noise and title (or, with banner false, the whole of want exactly). The
// last shortcoming if it does not.
std::string await_picture(Session &s, const View &v, const Screen &want, bool banner, int ms = 8000)
{
    return eventually(
        [&] {
            Shot shot;
            return screenshot(s.x, v.screen ? "root" : s.win, &shot) ? picture_fault(shot, v, want, banner)
                                                                     : "no screenshot";
        },
        std::chrono::milliseconds(ms));
}

// The headless program's screens for the same keys.
replay::Replay headless(const replay::Script &s)
{
    return replay::run(s);
}

} // namespace

// The frame in VGA red at its exact pixels, the first label, ten Enters, the
// closing screen, one key, status 0 and a file of ten empty lines; at 1x on
// a small screen and 2x where it fits twice.
TEST(Window, FrameClosingScreenAndExit)
{
    struct Case {
        int w, h, scale;
    } cases[] = {{1024, 768, 1}, {1600, 1200, 2}};
    replay::Script script;
    script.enters(10).dump("closing").key(' ');
    replay::Replay want = headless(script);
    ASSERT_EQ(want.status, 0);
    Screen closing = want.screen("closing");

    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Session s({.width = c.w, .height = c.h});
        ASSERT_TRUE(s.x.ok());
        ASSERT_FALSE(s.win.empty()) << "no window";
        // The window is mapped before its first frame is drawn in it.
        ASSERT_EQ(await_rows(s.x, s.win, c.scale, replay::expected(0, 1, {}), BANNER_BOTTOM + 1, replay::H - 1), "");
        Shot shot;
        ASSERT_TRUE(s.shot(&shot));
        EXPECT_EQ(shot.w, 640 * c.scale);
        EXPECT_EQ(shot.h, 480 * c.scale);
        std::vector<uint8_t> got = to_indices(shot, c.scale);
        long passes = banner_passes(got, 100000);
        EXPECT_GE(passes, 0) << "the banner is no frame plus noise and title";
        RecordProperty("passes_at_first_shot_" + std::to_string(c.scale) + "x", (int)passes);
        EXPECT_EQ(rows_diff(got, replay::expected(0, 1, {}), BANNER_BOTTOM + 1, replay::H - 1), "");

        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
        EXPECT_EQ(await_rows(s.x, s.win, c.scale, closing, 0, replay::H - 1), "");
        EXPECT_EQ(s.app.wait(0), -1) << "ended before the closing key";
        ASSERT_TRUE(s.keys({"space"}));
        EXPECT_TRUE(s.saved());
        EXPECT_EQ(s.app.wait(10000), 0);
        EXPECT_EQ(s.app.out(), "");
        EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), replay::app_file({}));
    }
}

// All ten answers typed, one with é and one with a Backspace: after each
// Enter the window shows below the banner what the headless program shows
// for the same keys; then the closing screen, a key, status 0, the file.
TEST(Window, TenAnswersTyped)
{
    // What to type for each question (xdotool words: "@name" is a key name,
    // anything else typed as ASCII text), and the answer it gives.
    struct Answer {
        std::vector<std::string> input;
        std::string text;
    } answers[10] = {
        {{"Morvane"}, "Morvane"},
        {{"Ren", "@eacute", "e Chastain"}, "Ren\x82" "e Chastain"},
        {{"Dark Star"}, "Dark Star"},
        {{"Nightfall #2"}, "Nightfall #2"},
        {{"Oz"}, "Oz"},
        {{"555-0199"}, "555-0199"},
        {{"Crypt of Ixq", "@BackSpace"}, "Crypt of Ix"},
        {{"555-0100"}, "555-0100"},
        {{"Fonts, art & code!"}, "Fonts, art & code!"},
        {{"none? (yet)"}, "none? (yet)"},
    };

    replay::Script script;
    for (int q = 0; q < 10; q++) {
        for (const std::string &in : answers[q].input) {
            if (in == "@eacute")
                script.key(0x82);
            else if (in == "@BackSpace")
                script.key(replay::BACKSPACE);
            else
                script.type(in);
        }
        script.key(replay::ENTER).dump("q" + std::to_string(q + 1));
    }
    script.key(' ');
    replay::Replay want = headless(script);
    ASSERT_EQ(want.status, 0);

    Session s;
    ASSERT_TRUE(s.x.ok());
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.tool({"xmodmap", "-e", "keycode " + std::to_string(EACUTE_KEYCODE) + " = eacute"}));
    ASSERT_TRUE(s.focus());
    std::vector<std::string> texts;
    for (int q = 0; q < 10; q++) {
        SCOPED_TRACE("question " + std::to_string(q + 1));
        for (const std::string &in : answers[q].input)
            ASSERT_TRUE(in[0] == '@' ? s.keys({in.substr(1)}) : s.type(in));
        ASSERT_TRUE(s.keys({"Return"}));
        Screen w = want.screen("q" + std::to_string(q + 1));
        if (q < 9) {
            EXPECT_EQ(await_rows(s.x, s.win, 1, w, BANNER_BOTTOM + 1, replay::H - 1), "");
            // The headless screens hold what the question table says.
            texts.push_back(answers[q].text);
            EXPECT_EQ(rows_diff(w.px, replay::expected(0, q + 2, texts), BANNER_BOTTOM + 1, replay::H - 1), "");
        } else {
            EXPECT_EQ(await_rows(s.x, s.win, 1, w, 0, replay::H - 1), "") << "closing screen";
        }
    }
    ASSERT_TRUE(s.keys({"x"}));
    EXPECT_TRUE(s.saved());
    EXPECT_EQ(s.app.wait(10000), 0);
    std::vector<std::string> all;
    for (const Answer &a : answers)
        all.push_back(a.text);
    EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), replay::app_file(all));
    EXPECT_EQ(want.app, replay::app_file(all));
}

// Ctrl+V, Shift+Insert and Super+V paste the X clipboard's first line into
// the answer; none of them stores a code of its own (Ctrl+V was 22).
TEST(Window, PasteKeys)
{
    Session s;
    ASSERT_TRUE(s.x.ok());
    ASSERT_FALSE(s.win.empty()) << "no window";
    testing_support::write_file(s.dir + "/clip.txt", "Jos\xC3\xA9 \xE2\x98\x83Ruiz\nsecond line");
    Client owner(s.x, {"xclip", "-quiet", "-selection", "clipboard", "-i", s.dir + "/clip.txt"});
    ASSERT_TRUE(eventually([&] { return s.x.run({"xclip", "-o", "-selection", "clipboard"}).out.rfind("Jos", 0) == 0; },
                           std::chrono::seconds(5)))
        << "xclip did not take the clipboard";
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.keys({"ctrl+v"}));
    ASSERT_TRUE(s.type("!"));
    ASSERT_TRUE(s.keys({"Return", "shift+Insert", "Return", "super+v", "Return"}));
    for (int q = 3; q < 10; q++)
        ASSERT_TRUE(s.keys({"Return"}));
    std::vector<std::string> answers = {"Jos\x82 Ruiz!", "Jos\x82 Ruiz", "Jos\x82 Ruiz", "", "", "", "", "", "", ""};
    replay::Script script;
    for (const std::string &a : answers)
        script.type(a).key(replay::ENTER);
    script.dump("closing").key('x');
    replay::Replay want = headless(script);
    ASSERT_EQ(want.status, 0);
    // The closing key only once the closing screen is up.
    EXPECT_EQ(await_rows(s.x, s.win, 1, want.screen("closing"), BANNER_BOTTOM + 1, replay::H - 1), "");
    ASSERT_TRUE(s.keys({"x"}));
    EXPECT_TRUE(s.saved());
    EXPECT_EQ(s.app.wait(10000), 0);
    EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), replay::app_file(answers));
}

// A paste of any size types its first line, at most 80 characters: a
// clipboard of 2 MiB, past what one X transfer holds, as well as a small one.
// An owner that never hands its text over types nothing, and the window
// goes on taking keys.
TEST(Window, PasteOfAnySize)
{
    for (size_t size : {size_t(1000), size_t(1) << 21, size_t(0)}) {
        SCOPED_TRACE(size ? std::to_string(size) + " bytes" : "an owner that never answers");
        Session s;
        ASSERT_FALSE(s.win.empty()) << "no window";
        std::string clip;
        for (size_t i = 0; clip.size() < size; i++)
            clip += (char)('a' + i % 26);
        testing_support::write_file(s.dir + "/clip.txt", clip + "\nsecond line");
        std::vector<std::string> owner_argv = {"xclip", "-quiet", "-selection", "clipboard", "-i", s.dir + "/clip.txt"};
        if (size == 0)
            owner_argv = {MUTE_OWNER};
        Client owner(s.x, owner_argv);
        // The mute owner owns the clipboard once asking it gets no answer.
        ASSERT_TRUE(eventually(
            [&] {
                Xvfb::Out got = s.x.run({"xclip", "-o", "-selection", "clipboard"}, size == 0 ? 300 : 10000);
                return size == 0 ? got.status < 0 : got.out.rfind("abc", 0) == 0;
            },
            std::chrono::seconds(5)))
            << "the clipboard has no owner";
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.keys({"ctrl+v"}));
        ASSERT_TRUE(s.type("ok"));
        ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
        std::vector<std::string> answers = {clip.substr(0, 80) + "ok"};
        if (answers[0].size() > 80)
            answers[0].resize(80);
        replay::Script script;
        script.type(answers[0]).key(replay::ENTER).enters(9).dump("closing").key('x');
        replay::Replay want = headless(script);
        EXPECT_EQ(await_rows(s.x, s.win, 1, want.screen("closing"), BANNER_BOTTOM + 1, replay::H - 1), "");
        ASSERT_TRUE(s.keys({"x"}));
        EXPECT_TRUE(s.saved());
        EXPECT_EQ(s.app.wait(10000), 0);
        EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), replay::app_file(answers));
    }
}

// Ending mid-question, by the window's close button, by destroying the
// window, or by a signal: status 1, no file, an existing file untouched, and
// the answers typed so far, the one being typed included, in a rescue file
// that stderr names, with VELK-1.APP beside it ready to upload.
TEST(Window, EndedMidQuestion)
{
    struct Case {
        const char *name;
        std::function<void(Session &)> end;
        bool existing;
    } cases[] = {
        {"close button", [](Session &s) { s.tool({WM_DELETE, s.win}); }, true},
        {"close button, no file", [](Session &s) { s.tool({WM_DELETE, s.win}); }, false},
        {"window destroyed", [](Session &s) { s.tool({"xdotool", "windowclose", s.win}); }, true},
        {"SIGTERM", [](Session &s) { s.app.signal(SIGTERM); }, true},
        {"SIGTERM, no file", [](Session &s) { s.app.signal(SIGTERM); }, false},
        {"SIGHUP", [](Session &s) { s.app.signal(SIGHUP); }, true},
    };
    const std::string old = "Handle:older run\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s({.file = c.existing ? old : ""});
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.type("Mo"));
        ASSERT_TRUE(s.keys({"Return"}));
        ASSERT_TRUE(s.type("Re"));
        replay::Script partial;
        partial.type("Mo").key(replay::ENTER).type("Re").dump("mid");
        Screen mid = headless(partial).screen("mid");
        ASSERT_EQ(await_rows(s.x, s.win, 1, mid, BANNER_BOTTOM + 1, replay::H - 1), "");
        c.end(s);
        EXPECT_EQ(s.app.wait(10000), 1);
        struct stat st;
        if (c.existing)
            EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), old);
        else
            EXPECT_NE(stat((s.dir + "/VELK.APP").c_str(), &st), 0);
        std::string kept = s.dir + "/.data/velk/";
        std::string said = "The answers are kept in " + kept + "answers-1.txt\n";
        EXPECT_EQ(s.app.err().substr(s.app.err().size() - std::min(s.app.err().size(), said.size())), said);
        EXPECT_EQ(testing_support::read_file(kept + "answers-1.txt"), replay::console_lines({"Mo", "Re"}));
        EXPECT_EQ(testing_support::read_file(kept + "VELK-1.APP"), replay::app_file({"Mo", "Re"}));
    }
}

// Resized, the picture keeps its integer scale, centred with black around
// it; Alt+Enter belongs to the window, so the program never sees an Enter.
TEST(Window, ResizedAndAltEnter)
{
    Session s({.width = 1600, .height = 1200});
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.tool({"xdotool", "windowsize", "--sync", s.win, "1400", "1000"}));
    Shot shot;
    long passes = -1;
    eventually(
        [&] {
            return s.shot(&shot) && shot.w == 1400 && shot.h == 1000 &&
                   (passes = banner_passes(to_indices(shot, 2), 100000)) >= 0;
        },
        std::chrono::seconds(5));
    ASSERT_EQ(shot.w, 1400);
    ASSERT_EQ(shot.h, 1000);
    EXPECT_GE(passes, 0) << "no 2x picture in the middle";
    EXPECT_EQ(rows_diff(to_indices(shot, 2), replay::expected(0, 1, {}), BANNER_BOTTOM + 1, replay::H - 1), "");
    long lit = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            if ((x < 60 || x >= 1340 || y < 20 || y >= 980) && shot.at(x, y) != 0)
                lit++;
    EXPECT_EQ(lit, 0) << "pixels lit outside the picture";

    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.keys({"alt+Return", "alt+Return", "x"}));
    ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_TRUE(s.saved());
    EXPECT_EQ(s.app.wait(10000), 0);
    EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), replay::app_file({"x"}));
}

// Alt+Enter to full screen and back: with a window manager that grants it,
// with none (the window covers the screen itself), and with one that says
// it can and ignores the request (the window stays as it is). Each time the
// whole picture shows at the largest integer scale that fits, centred on
// black; typing goes on in full screen, and the program never sees an Enter.
// The window is first made small through the window manager, so the screen
// has the larger scale.
TEST(Window, FullScreenAndBack)
{
    constexpr int SW = 1400, SH = 1050;
    struct Case {
        const char *name;
        std::function<void(Session &)> before;
        bool wm, covers;
    } cases[] = {
        {"openbox", [](Session &s) { s.wm = start_window_manager(s.x, s.dir); }, true, true},
        {"no window manager", {}, false, true},
        {"promised, not granted", [](Session &s) { s.tool({WM_PROMISE}); }, false, false},
    };
    replay::Script script;
    script.type("Mo").dump("mo").type("rv").dump("morv").enters(10).dump("closing").key(' ');
    replay::Replay want = headless(script);
    ASSERT_EQ(want.status, 0);
    const View window = {false, 700, 520, 1}, screen = {true, SW, SH, 2};

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s({.width = SW, .height = SH, .before = c.before});
        ASSERT_TRUE(s.x.ok());
        ASSERT_EQ(s.wm != nullptr, c.wm) << "window manager";
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.tool({"xdotool", "windowsize", "--sync", s.win, "700", "520"}));
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.type("Mo"));
        EXPECT_EQ(await_picture(s, window, want.screen("mo"), true), "") << "resized";

        ASSERT_TRUE(s.keys({"alt+Return"}));
        const View full = c.covers ? screen : window;
        EXPECT_EQ(await_picture(s, full, want.screen("mo"), true), "") << "full screen";
        // Keys come in order: this echo shows the switch has been handled.
        ASSERT_TRUE(s.type("rv"));
        EXPECT_EQ(await_picture(s, full, want.screen("morv"), true), "") << "typed in full screen";

        // Back with right Alt alone (xdotool would press left Alt with it).
        ASSERT_TRUE(s.tool({XKEY, "+Alt_R", "+Return", "-Return", "-Alt_R"}));
        EXPECT_EQ(await_picture(s, window, want.screen("morv"), true), "") << "back in the window";
        ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
        EXPECT_EQ(await_picture(s, window, want.screen("closing"), false), "") << "closing screen";
        // The closing screen changes no more: the switch alone must repaint it.
        ASSERT_TRUE(s.keys({"alt+Return"}));
        EXPECT_EQ(await_picture(s, full, want.screen("closing"), false), "") << "closing screen, full screen";
        ASSERT_TRUE(s.keys({"alt+Return"}));
        EXPECT_EQ(await_picture(s, window, want.screen("closing"), false), "") << "closing screen, back";
        ASSERT_TRUE(s.keys({"space"}));
        EXPECT_TRUE(s.saved());
        EXPECT_EQ(s.app.wait(10000), 0);
        EXPECT_EQ(s.app.out(), "");
        EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), replay::app_file({"Morv"}));
    }
}

// The closing screen, which changes no more, covered by another window and
// uncovered again: the window is repainted whole.
TEST(Window, ClosingScreenRepaintedWhenUncovered)
{
    replay::Script script;
    script.enters(10).dump("closing").key(' ');
    Screen closing = headless(script).screen("closing");
    Session s;
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
    ASSERT_EQ(await_rows(s.x, s.win, 1, closing, 0, replay::H - 1), "");
    {
        Client cover(s.x, {"xmessage", "-geometry", "1024x768+0+0", "covering the window"});
        ASSERT_TRUE(eventually([&] { return !await_rows(s.x, s.win, 1, closing, 0, replay::H - 1, 0).empty(); },
                               std::chrono::seconds(10)))
            << "never covered";
    }
    EXPECT_EQ(await_rows(s.x, s.win, 1, closing, 0, replay::H - 1), "") << "not repainted once uncovered";
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_TRUE(s.saved());
    EXPECT_EQ(s.app.wait(10000), 0);
}

namespace {

// The sanitizers' settings for a child whose leaks cannot be checked.
std::string no_leak_check()
{
    const char *asan = getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0";
}

} // namespace

// Every kind of X screen: the picture at depths 8, 15, 16, 24 and 30, and on
// a DirectColor default visual, each VGA colour the nearest the depth holds
// (read from the window, through its own colour map); then the keys work to
// the end. Depth 8 through the window's DirectColor map, 3-3-2 bits. And
// servers without shared memory, where the image goes in the X protocol.
TEST(Window, EveryDepth)
{
    struct Case {
        int depth, visual_class;
        Bits bits;
        bool shm = true;
    } cases[] = {
        {8, -1, {3, 3, 2}}, {15, -1, {5, 5, 5}}, {16, -1, {5, 6, 5}}, {24, -1, {8, 8, 8}},
        {30, -1, {8, 8, 8}}, {24, 5, {8, 8, 8}}, {16, -1, {5, 6, 5}, false}, {24, -1, {8, 8, 8}, false},
    };
    replay::Script script;
    script.dump("first").type("Mo").enters(10).key(' ');
    replay::Replay want = headless(script);
    ASSERT_EQ(want.status, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + " class " + std::to_string(c.visual_class) +
                     (c.shm ? "" : ", no MIT-SHM"));
        Session s({.depth = c.depth,
                   .visual_class = c.visual_class,
                   .xvfb_args = c.shm ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"}});
        ASSERT_TRUE(s.x.ok());
        ASSERT_FALSE(s.win.empty()) << "no window; output: " << s.app.out();
        auto fault = [&]() -> std::string {
            Shot shot;
            if (!s.shot(&shot))
                return "no screenshot";
            std::vector<uint8_t> got = indices_at(shot, 0, 0, 1, c.bits);
            std::string rows = rows_diff(got, want.screen("first"), BANNER_BOTTOM + 1, replay::H - 1);
            if (rows.empty() && banner_passes(got, 100000) < 0)
                return "the banner is no frame plus noise and title";
            return rows;
        };
        EXPECT_EQ(eventually(fault, std::chrono::seconds(8)), "");
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.type("Mo"));
        ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
        ASSERT_TRUE(s.keys({"space"}));
        EXPECT_TRUE(s.saved());
        EXPECT_EQ(s.app.wait(10000), 0);
        EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), replay::app_file({"Mo"}));
    }
}

// Where an integer scale would leave more than a quarter of the screen
// empty (full screen on 1366 x 768), the picture fills the largest 4:3
// rectangle, every VGA pixel's colour right at its centre, black around it;
// back in the window it is 1x again. Drawn by the program itself, and by
// SDL's GL renderer (asked for; here on Mesa's software GL).
TEST(Window, FullScreenFitted)
{
    replay::Script script;
    script.type("Mo").dump("mo").enters(10).key(' ');
    replay::Replay want = headless(script);
    for (const char *renderer : {"", "opengl"}) {
        SCOPED_TRACE(renderer);
        std::vector<std::string> env = {std::string("SDL_RENDER_DRIVER=") + renderer};
        // Mesa's GL driver keeps allocations it never frees and is unloaded
        // before LeakSanitizer looks, so they cannot be named in a
        // suppression: no leak check for that run.
        if (*renderer)
            env.push_back(no_leak_check());
        Session s({.width = 1366, .height = 768, .env = env});
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.focus());
        ASSERT_TRUE(s.type("Mo"));
        ASSERT_TRUE(s.keys({"alt+Return"}));
        auto fault = [&] {
            Shot shot;
            return screenshot(s.x, "root", &shot) ? fitted_fault(shot, want.screen("mo")) : "no screenshot";
        };
        EXPECT_EQ(eventually(fault, std::chrono::seconds(8)), "") << "full screen";
        ASSERT_TRUE(s.keys({"alt+Return"}));
        EXPECT_EQ(await_picture(s, {false, 640, 480, 1}, want.screen("mo"), true), "") << "back in the window";
        ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
        ASSERT_TRUE(s.keys({"space"}));
        EXPECT_TRUE(s.saved());
        EXPECT_EQ(s.app.wait(10000), 0);
    }
}

// The window drawn by GL on Mesa's slowest rasteriser, softpipe, at 4x,
// where frames run late on most machines: every key is still taken. (That
// the loop reads events when every frame is late is forced, frame by frame,
// in FrameLoop.LateFramesStillLookAtEvents; the program once read them only
// while sleeping, and so none at all here.)
TEST(Window, KeysTakenUnderTheSlowestGL)
{
    Session s({.width = 2560,
               .height = 1920,
               .env = {"SDL_RENDER_DRIVER=opengl", "GALLIUM_DRIVER=softpipe", no_leak_check()}});
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.type("Mo"));
    ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_TRUE(s.saved());
    EXPECT_EQ(s.app.wait(20000), 0);
    EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), replay::app_file({"Mo"}));
}

// A screen smaller than the picture (320 x 240): the window opens fitted to
// it, entirely on screen, and each of its pixels is the mean of the 2 x 2
// VGA pixels it stands for; keys work as anywhere.
TEST(Window, SmallScreenScaledDown)
{
    replay::Script script;
    script.dump("first").enters(10).key(' ');
    replay::Replay want = headless(script);
    Screen first = want.screen("first");
    Session s({.width = 320, .height = 240});
    ASSERT_FALSE(s.win.empty()) << "no window";
    Xvfb::Out geometry = s.x.run({"xdotool", "getwindowgeometry", "--shell", s.win});
    EXPECT_NE(geometry.out.find("X=0\nY=0\nWIDTH=320\nHEIGHT=240\n"), std::string::npos) << geometry.out;
    auto fault = [&]() -> std::string {
        Shot shot;
        if (!screenshot(s.x, "root", &shot) || shot.w != 320 || shot.h != 240)
            return "no 320x240 screenshot";
        // Below the banner, which animates.
        for (int y = (BANNER_BOTTOM + 2) / 2; y < 240; y++)
            for (int x = 0; x < 320; x++)
                for (int k = 0; k < 3; k++) {
                    int sum = 0;
                    for (int d = 0; d < 4; d++)
                        sum += vga_rgb[first.at(2 * x + d % 2, 2 * y + d / 2)] >> (16 - 8 * k) & 255;
                    int got = shot.at(x, y) >> (16 - 8 * k) & 255;
                    if (std::abs(4 * got - sum) > 8)
                        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is not the mean of its four";
                }
        return "";
    };
    EXPECT_EQ(eventually(fault, std::chrono::seconds(8)), "");
    ASSERT_TRUE(s.focus());
    ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_TRUE(s.saved());
    EXPECT_EQ(s.app.wait(10000), 0);
}

// Where the picture sits on the compositor's screen.
struct At {
    int x = -1, y = -1; // not known yet: found by the banner's frame
};

// Polls the compositor until its screen shows the screen want (below the
// banner, which animates; the banner a frame plus noise and title), with
// the title bar above it if title_bar; the last shortcoming if it does not.
// With at known, the picture is there and compared whole (the closing
// screen has no banner); otherwise at is set to where it was found.
std::string await_compositor(const Weston &weston, const Screen &want_screen, bool title_bar, At *at = nullptr)
{
    bool known = at && at->x >= 0;
    auto fault = [&]() -> std::string {
        Shot shot;
        int fx = known ? at->x : -1, fy = known ? at->y : -1;
        if (!weston.screenshot(&shot))
            return "no screenshot of the compositor";
        if (!known && !find_frame(shot, 1, {}, &fx, &fy))
            return "no picture on the compositor's screen";
        if (at)
            *at = {fx, fy};
        std::vector<uint8_t> got = indices_at(shot, fx, fy, 1);
        std::string last = rows_diff(got, want_screen, known ? 0 : BANNER_BOTTOM + 1, replay::H - 1);
        if (last.empty() && !known && banner_passes(got, 100000) < 0)
            last = "the banner is no frame plus noise and title";
        // The title's letters: light pixels in a dark bar.
        long light = 0, dark = 0;
        for (int y = std::max(0, fy - 24); y < fy; y++)
            for (int x0 = fx; x0 < fx + replay::W; x0++) {
                uint32_t p = shot.at(x0, y);
                int lo = std::min({p >> 16 & 255, p >> 8 & 255, p & 255}),
                    hi = std::max({p >> 16 & 255, p >> 8 & 255, p & 255});
                light += lo >= 0xC0;
                dark += hi < 0x40;
            }
        if (last.empty() && title_bar && (light < 50 || dark < 640 * 24 / 2))
            last = "no title bar above the picture: " + std::to_string(light) + " light pixels, " +
                   std::to_string(dark) + " dark";
        return last;
    };
    return eventually(fault, std::chrono::seconds(10));
}

// The program on weston nested in a 1280 x 1024 X server, with DISPLAY unset.
Options wayland()
{
    return {.width = 1280, .height = 1024, .compositor_width = 1024, .compositor_height = 768,
            .env = {no_leak_check()}};
}

// Wayland with no X server for the program: weston nested in the X server,
// the program started with DISPLAY unset. The compositor's screenshot shows
// the picture, libdecor's title bar above it with the title in white; keys
// typed into the compositor reach the answers, and Alt+Enter fits the
// picture to the whole screen and back.
TEST(Window, Wayland)
{
    replay::Script script;
    script.dump("first").type("Mo").dump("mo").enters(10).key(' ');
    replay::Replay want = headless(script);
    // libdecor's title-bar plugin keeps font caches it never frees and is
    // unloaded before LeakSanitizer looks, so they cannot even be named in
    // a suppression: no leak check for this run. (In full screen weston's
    // cursor is over the banner, which is then not compared.)
    Session s(wayland());
    ASSERT_TRUE(s.x.ok());
    ASSERT_TRUE(s.compositor->ok()) << "no compositor";
    Xvfb &x = s.x;
    App &app = s.app;
    auto await_screen = [&](const Screen &want_screen, bool title_bar) {
        return await_compositor(*s.compositor, want_screen, title_bar);
    };
    EXPECT_EQ(await_screen(want.screen("first"), true), "");
    ASSERT_EQ(x.run({"xdotool", "type", "--delay", "30", "Mo"}).status, 0);
    EXPECT_EQ(await_screen(want.screen("mo"), false), "");
    // Alt+Enter: the whole compositor's screen, the picture fitted to it.
    ASSERT_EQ(x.run({"xdotool", "key", "alt+Return"}).status, 0);
    auto fault = [&] {
        Shot shot;
        return s.compositor->screenshot(&shot) ? fitted_fault(shot, want.screen("mo"), false) : "no screenshot";
    };
    EXPECT_EQ(eventually(fault, std::chrono::seconds(8)), "") << "full screen";
    // Back with right Alt alone (xdotool would press left Alt with it).
    ASSERT_EQ(x.run({XKEY, "+Alt_R", "+Return", "-Return", "-Alt_R"}).status, 0);
    EXPECT_EQ(await_screen(want.screen("mo"), true), "") << "back in the window";
    std::vector<std::string> keys = {"xdotool", "key", "--delay", "30"};
    keys.insert(keys.end(), 10, "Return");
    keys.push_back("space");
    ASSERT_EQ(x.run(keys).status, 0);
    // Nobody reads its stdout: the line saying where the file went stays 10 s.
    EXPECT_EQ(app.wait(1000), -1);
    EXPECT_EQ(app.wait(15000), 0);
    EXPECT_EQ(app.out(), "");
    EXPECT_EQ(s.file(), replay::app_file({"Mo"}));
}

// The pointer over the picture in full screen is hidden, as on X11 (the
// client's requests in WAYLAND_DEBUG's log: weston's screenshot shows its
// own cursor wherever it is): once full screen, the pointer's next cursor is
// none; back in the window, the next is a surface (the theme's arrow).
TEST(Window, WaylandPointerHiddenInFullScreen)
{
    replay::Script script;
    script.dump("first");
    Screen first = headless(script).screen("first");
    Options o = wayland();
    o.env.push_back("WAYLAND_DEBUG=1");
    Session s(o);
    ASSERT_TRUE(s.x.ok());
    ASSERT_TRUE(s.compositor->ok()) << "no compositor";
    ASSERT_EQ(await_compositor(*s.compositor, first, true), "");
    // The cursor the program last asked for after the request, "" if none yet.
    auto cursor_after = [&](const std::string &request) {
        std::string log = s.app.err();
        size_t at = log.rfind("." + request + "(");
        if (at == std::string::npos)
            return std::string("no ") + request;
        std::smatch m;
        std::string rest = log.substr(at);
        std::regex set(R"(-> wl_pointer@\d+\.set_cursor\(\d+, (nil|wl_surface@\d+), )");
        return std::regex_search(rest, m, set) ? m[1].str() : std::string();
    };
    ASSERT_EQ(s.x.run({"xdotool", "key", "alt+Return"}).status, 0);
    auto fault = [&] {
        Shot shot;
        return s.compositor->screenshot(&shot) ? fitted_fault(shot, first, false) : "no screenshot";
    };
    ASSERT_EQ(eventually(fault, std::chrono::seconds(8)), "") << "full screen";
    EXPECT_TRUE(eventually([&] { return cursor_after("set_fullscreen") == "nil"; }, std::chrono::seconds(5)))
        << cursor_after("set_fullscreen");
    ASSERT_EQ(s.x.run({XKEY, "+Alt_R", "+Return", "-Return", "-Alt_R"}).status, 0);
    ASSERT_EQ(await_compositor(*s.compositor, first, true), "") << "back in the window";
    EXPECT_TRUE(eventually([&] { return cursor_after("unset_fullscreen").rfind("wl_surface@", 0) == 0; },
                           std::chrono::seconds(5)))
        << cursor_after("unset_fullscreen");
}

// The close button of libdecor's title bar, clicked through the X server
// that weston's window fills from its origin: on the closing screen the
// answers are saved as the closing key saves them, status 0; mid-form the
// run ends with status 1, the file untouched and the answers in a rescue
// file, as on X11.
TEST(Window, WaylandClosed)
{
    struct Case {
        const char *name;
        std::vector<std::string> keys;
        replay::Script shown;
        bool closing;
    } cases[] = {
        {"closing screen", {"M", "o"}, replay::Script().type("Mo").enters(10), true},
        {"mid-form", {"M", "o", "Return", "R", "e"}, replay::Script().type("Mo").key(replay::ENTER).type("Re"), false},
    };
    cases[0].keys.insert(cases[0].keys.end(), 10, "Return");
    const std::string old = "Handle:older run\r\n";
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Options o = wayland();
        o.file = old;
        Session s(o);
        ASSERT_TRUE(s.x.ok());
        ASSERT_TRUE(s.compositor->ok()) << "no compositor";
        At at;
        ASSERT_EQ(await_compositor(*s.compositor, headless(replay::Script().dump("first")).screen("first"), true, &at),
                  "");
        std::vector<std::string> keys = {"xdotool", "key", "--delay", "30"};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        ASSERT_EQ(s.x.run(keys).status, 0);
        At known = at;
        ASSERT_EQ(await_compositor(*s.compositor, headless(c.shown.dump("shown")).screen("shown"), false,
                                   c.closing ? &known : nullptr),
                  "");
        // The close button: the title bar's rightmost square, clicked once
        // the compositor's screen shows the pointer over it (its cursor, and
        // the button lit), so that the one click falls where the pointer is.
        int bx = at.x + replay::W - 12, by = at.y - 12;
        auto button = [&](std::vector<uint32_t> *px) {
            Shot shot;
            if (!s.compositor->screenshot(&shot))
                return false;
            px->clear();
            for (int y = by - 6; y <= by + 6; y++)
                for (int x = bx - 6; x <= bx + 6; x++)
                    px->push_back(shot.at(x, y));
            return true;
        };
        std::vector<uint32_t> away, over;
        ASSERT_TRUE(button(&away));
        // Into weston's window from outside it, where the X server is
        // larger: a pointer already inside when the window was made may not
        // be weston's to move.
        auto moved = [&] {
            s.x.run({"xdotool", "mousemove", std::to_string(o.width - 1), std::to_string(o.height - 1), "mousemove",
                     std::to_string(bx), std::to_string(by)});
            return button(&over) && over != away;
        };
        ASSERT_TRUE(eventually(moved, std::chrono::seconds(5))) << "the pointer never showed over the close button";
        ASSERT_EQ(s.x.run({"xdotool", "click", "1"}).status, 0);
        std::string kept = s.dir + "/.data/velk/";
        if (c.closing) {
            EXPECT_EQ(s.app.wait(5000), 0);
            EXPECT_EQ(s.file(), replay::app_file({"Mo"}));
            EXPECT_EQ(s.app.err(), "Saved " + s.dir + "/VELK.APP\n");
        } else {
            EXPECT_EQ(s.app.wait(5000), 1);
            EXPECT_EQ(s.file(), old);
            EXPECT_EQ(s.app.err(), "The answers are kept in " + kept + "answers-1.txt\n");
            EXPECT_EQ(testing_support::read_file(kept + "answers-1.txt"), replay::console_lines({"Mo", "Re"}));
            EXPECT_EQ(testing_support::read_file(kept + "VELK-1.APP"), replay::app_file({"Mo", "Re"}));
        }
        EXPECT_EQ(s.app.out(), "");
    }
}

// The opening size counts libdecor's title bar: on a 1280 x 960 output the
// picture at twice its size would fill it and push the bar off the top, so
// the window opens at 640 x 480 with the bar above it on the screen.
TEST(Window, WaylandOpeningSizeCountsTheTitleBar)
{
    Options o = wayland();
    o.width = 1600, o.height = 1200, o.compositor_width = 1280, o.compositor_height = 960;
    Session s(o);
    ASSERT_TRUE(s.x.ok());
    ASSERT_TRUE(s.compositor->ok()) << "no compositor";
    At at;
    EXPECT_EQ(await_compositor(*s.compositor, headless(replay::Script().dump("first")).screen("first"), true, &at), "");
    EXPECT_GE(at.y, 24) << "the title bar above the top of the screen";
}

// Ctrl+V pastes the compositor's selection, its first line only, as on X11:
// a client (wl-copy) holds it from before the program starts, so that the
// program's window has the keyboard when the keys come.
TEST(Window, WaylandPaste)
{
    std::unique_ptr<Client> owner;
    Options o = wayland();
    o.before = [&](Session &s) {
        std::vector<std::string> argv = {"env"};
        for (const std::string &e : s.compositor->env())
            argv.push_back(e.back() == '=' ? "--unset=" + e.substr(0, e.size() - 1) : e);
        std::vector<std::string> paste = argv;
        argv.insert(argv.end(), {"wl-copy", "--foreground", "Jos\xC3\xA9 Ruiz\nsecond line"});
        owner = std::make_unique<Client>(s.x, argv);
        paste.insert(paste.end(), {"wl-paste", "--no-newline"});
        eventually([&] { return s.x.run(paste).out.rfind("Jos", 0) == 0; }, std::chrono::seconds(5));
    };
    Session s(o);
    ASSERT_TRUE(s.x.ok());
    ASSERT_TRUE(s.compositor->ok()) << "no compositor";
    ASSERT_EQ(await_compositor(*s.compositor, headless(replay::Script().dump("first")).screen("first"), true), "");
    std::vector<std::string> keys = {"xdotool", "key", "--delay", "30", "ctrl+v"};
    keys.insert(keys.end(), 10, "Return");
    keys.push_back("space");
    ASSERT_EQ(s.x.run(keys).status, 0);
    // The line saying where the file went stays 10 s, or until a key: the
    // key once the program has said so on stderr, just before the line shows.
    ASSERT_TRUE(eventually([&] { return s.app.err().find("Saved ") != std::string::npos; }, std::chrono::seconds(10)));
    ASSERT_EQ(s.x.run({"xdotool", "key", "space"}).status, 0);
    EXPECT_EQ(s.app.wait(5000), 0);
    EXPECT_EQ(s.file(), replay::app_file({"Jos\x82 Ruiz"}));
}

// A compositor with no seat (weston's headless backend): the window opens
// and animates, though no key can reach it (nor can it be active, so its
// title bar is not checked); the compositor gone then ends the run as any
// lost display does, with the answers so far (none).
TEST(Window, WaylandSeatless)
{
    Options o = wayland();
    o.seatless = true;
    Session s(o);
    ASSERT_TRUE(s.x.ok());
    ASSERT_TRUE(s.compositor->ok()) << "no compositor";
    replay::Replay want = headless(replay::Script().dump("first"));
    EXPECT_EQ(await_compositor(*s.compositor, want.screen("first"), false), "");
    std::string kept = s.dir + "/.data/velk/answers-1.txt";
    s.compositor->stop();
    EXPECT_EQ(s.app.wait(10000), 1);
    EXPECT_EQ(s.app.out(), "The display was lost.\n" + replay::console_lines({}));
    EXPECT_EQ(s.app.err(), "The answers are kept in " + kept + "\n");
}

// What the program tells the compositor changed in the picture's buffer
// (WAYLAND_DEBUG's log of its requests: weston repaints more than it is told,
// so its screen cannot show a rectangle too small): inside the buffer, and
// every pixel the echo of "Mo" changed below the banner inside one of them
// far smaller than the picture. And no buffer is attached again while the
// compositor still holds it (not yet released).
TEST(Window, WaylandDamageCoversWhatChanged)
{
    replay::Script script;
    script.dump("first").type("Mo").dump("mo").enters(10).key(' ');
    replay::Replay want = headless(script);
    Options o = wayland();
    o.env.push_back("WAYLAND_DEBUG=1");
    Session s(o);
    ASSERT_TRUE(s.x.ok());
    ASSERT_TRUE(s.compositor->ok()) << "no compositor";
    ASSERT_EQ(await_compositor(*s.compositor, want.screen("first"), true), "");
    ASSERT_EQ(s.x.run({"xdotool", "type", "--delay", "30", "Mo"}).status, 0);
    ASSERT_EQ(await_compositor(*s.compositor, want.screen("mo"), false), "");
    std::vector<std::string> keys = {"xdotool", "key", "--delay", "30"};
    keys.insert(keys.end(), 10, "Return");
    keys.push_back("space");
    ASSERT_EQ(s.x.run(keys).status, 0);
    // The line saying where the file went leaves with a key (Window.Wayland
    // waits it out).
    ASSERT_TRUE(eventually([&] { return s.app.err().find("Saved ") != std::string::npos; }, std::chrono::seconds(10)));
    ASSERT_EQ(s.x.run({"xdotool", "key", "space"}).status, 0);
    ASSERT_EQ(s.app.wait(5000), 0);

    struct Rect {
        int x, y, w, h;
    };
    std::map<std::string, std::vector<Rect>> damage; // by surface
    std::map<std::string, std::vector<std::string>> reattached; // by surface: buffers attached while held
    std::set<std::string> held;
    std::regex request(R"(-> (wl_surface@\d+)\.damage_buffer\((-?\d+), (-?\d+), (-?\d+), (-?\d+)\))");
    std::regex attach(R"(-> (wl_surface@\d+)\.attach\((wl_buffer@\d+), )"), release(R"(\] (wl_buffer@\d+)\.release\(\))");
    std::istringstream log(s.app.err());
    for (std::string line; std::getline(log, line);) {
        std::smatch m;
        if (std::regex_search(line, m, request))
            damage[m[1]].push_back({std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])});
        else if (std::regex_search(line, m, attach) && !held.insert(m[2]).second)
            reattached[m[1]].push_back(m[2]);
        else if (std::regex_search(line, m, release))
            held.erase(m[1]);
    }
    // The picture's surface: the one first damaged whole, at 640 x 480.
    std::vector<Rect> *picture = nullptr;
    std::string surface_id;
    for (auto &[surface, rects] : damage)
        if (!rects.empty() && rects[0].x == 0 && rects[0].y == 0 && rects[0].w == replay::W && rects[0].h == replay::H) {
            picture = &rects;
            surface_id = surface;
        }
    ASSERT_NE(picture, nullptr) << "no surface damaged whole at 640 x 480";
    EXPECT_EQ(reattached[surface_id], std::vector<std::string>{}) << "attached again before the compositor let go";
    ASSERT_GT(picture->size(), 10u) << "the picture was only ever damaged whole";
    for (const Rect &r : *picture) {
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= replay::W && r.y + r.h <= replay::H)
            << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    const Screen &before = want.screen("first"), &after = want.screen("mo");
    long changed = 0;
    for (int y = BANNER_BOTTOM + 1; y < replay::H; y++)
        for (int x = 0; x < replay::W; x++) {
            if (before.at(x, y) == after.at(x, y))
                continue;
            changed++;
            bool told = std::any_of(picture->begin() + 1, picture->end(), [&](const Rect &r) {
                return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h && r.w * r.h <= replay::W * replay::H / 16;
            });
            EXPECT_TRUE(told) << "pixel " << x << "," << y << " changed, never damaged by a small rectangle";
        }
    EXPECT_GT(changed, 0);
}

// The compositor goes away mid-question or at the closing screen: as when
// the X server is lost, status 1, VELK.APP untouched, the answers typed so
// far on stdout after a line saying the display was lost, and in a rescue
// file, never taken for the window closed (which saves on the closing
// screen and keeps the answers in a rescue file before it, nothing on
// stdout; Window.WaylandClosed).
TEST(Window, WaylandLost)
{
    const std::string old = "Handle:older run\r\n";
    for (LostCase &c : lost_cases()) {
        SCOPED_TRACE(c.name);
        Screen want = headless(c.shown).screen("shown");
        Options o = wayland();
        o.file = old;
        Session s(o);
        ASSERT_TRUE(s.x.ok());
        ASSERT_TRUE(s.compositor->ok()) << "no compositor";
        Xvfb &x = s.x;
        Weston &weston = *s.compositor;
        App &app = s.app;
        const std::string &dir = s.dir;
        At at;
        ASSERT_EQ(await_compositor(weston, headless(replay::Script().dump("first")).screen("first"), true, &at), "");
        std::vector<std::string> keys = {"xdotool", "key", "--delay", "30"};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        ASSERT_EQ(x.run(keys).status, 0);
        // The program has taken every key once the compositor shows them all.
        At known = at;
        ASSERT_EQ(await_compositor(weston, want, false, c.closing ? &known : nullptr), "");
        std::string kept = dir + "/.data/velk/answers-1.txt";
        weston.stop();
        EXPECT_EQ(app.wait(10000), 1);
        EXPECT_EQ(app.out(), "The display was lost.\n" + replay::console_lines(c.answers));
        EXPECT_EQ(app.err(), "The answers are kept in " + kept + "\n");
        EXPECT_EQ(testing_support::read_file(kept), replay::console_lines(c.answers));
        EXPECT_EQ(s.file(), old);
    }
}
