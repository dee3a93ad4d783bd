// The X11 window in its own Xvfb, typed at with xdotool and photographed
// with ImageMagick's import: the scenarios every window session passes, and
// the X11 window's own rules.
#include "picture.h"
#include "replay_kit.h"
#include "run.h"
#include "scenarios.h"
#include "xsession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <algorithm>
#include <map>
#include <regex>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace e2e;
using replay::Screen;
using testing_support::eventually;

namespace {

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

// The first thing the window shows is the banner: mapping paints nothing
// over what was on the screen there (no background of its own), and the
// first drawing in it is the program's first picture, the banner's red frame
// and title over its noise and the first question below, as the headless
// program draws them. Seen by a window manager of its own (first_sight)
// that holds the server while it maps the window and when it reads it.
TEST(Window, FirstSightIsTheBanner)
{
    testing_support::ScratchDir seen;
    std::unique_ptr<Client> watcher;
    Options o;
    o.width = 1280;
    o.height = 1024;
    o.before = [&](Session &s) {
        watcher = std::make_unique<Client>(s.x, std::vector<std::string>{FIRST_SIGHT, seen.path()});
        eventually([&] { return access((seen + "/watching").c_str(), F_OK) == 0; }, std::chrono::seconds(10));
    };
    Session s(o);
    ASSERT_FALSE(s.win.empty()) << "no window";
    auto load = [&](const char *name, Shot *shot) {
        std::string bytes = testing_support::read_file(seen + "/" + name);
        std::istringstream in(bytes);
        in >> shot->w >> shot->h;
        in.get();
        shot->rgb.assign(bytes.begin() + (long)in.tellg(), bytes.end());
        return shot->w > 0 && shot->rgb.size() == (size_t)shot->w * shot->h * 3;
    };
    ASSERT_TRUE(eventually([&] { return access((seen + "/first.rgb").c_str(), F_OK) == 0; },
                           std::chrono::seconds(10)))
        << "nothing was drawn in the window";
    Shot under, mapped, first;
    ASSERT_TRUE(load("under.rgb", &under) && load("mapped.rgb", &mapped) && load("first.rgb", &first));
    EXPECT_TRUE(mapped.rgb == under.rgb) << "mapping painted the window";
    ASSERT_EQ(first.w, 1280);
    ASSERT_EQ(first.h, 960);
    ASSERT_EQ(under.w, first.w);
    ASSERT_EQ(under.h, first.h);
    // The picture arrives from the top, a strip at a time: each row is what
    // was under the window still, or the picture's. The banner's rows are
    // drawn first, in its red frame, the rest as the headless program shows.
    std::vector<uint8_t> got = to_indices(first, 2);
    Screen want = replay::expected(0, 1, {});
    constexpr uint8_t RED = 4;
    int drawn = 0;
    for (int y = 0; y < replay::H; y++) {
        auto row = [&](const Shot &shot) {
            auto at = shot.rgb.begin() + (long)y * 2 * shot.w * 3;
            return std::vector<uint8_t>(at, at + 2 * shot.w * 3);
        };
        if (row(first) == row(under))
            continue;
        drawn++;
        SCOPED_TRACE("row " + std::to_string(y));
        if (y == 1) {
            EXPECT_GE(std::count(got.begin() + 640 + 1, got.begin() + 640 + 640, RED), 600) << "no frame's top";
        } else if (y > 1 && y < BANNER_BOTTOM) {
            EXPECT_TRUE(got[y * 640 + 1] == RED || got[y * 640 + 639] == RED) << "no frame's side";
        } else if (y > BANNER_BOTTOM) {
            EXPECT_EQ(rows_diff(got, want, y, y), "");
        }
    }
    EXPECT_GE(drawn, 8) << "the first drawing is no strip of the picture";
    EXPECT_GE(std::count(got.begin() + 640 + 1, got.begin() + 640 + 640, RED), 600)
        << "the first drawing is not the banner's top";
}

// Keys typed and a close pressed the moment the window is mapped, before
// it shows anything and long before SDL is up, reach the program all and in
// order: an answer typed and corrected, then the ten Enters and the closing
// key, save it; a key and a close end the run before the closing screen.
TEST(Window, KeysAndCloseAtOnceAfterMapping)
{
    struct Case {
        std::vector<std::string> keys;
        int status;
        std::string file; // VELK.APP, or "" for none
    };
    std::vector<std::string> typed = {"a", "b", "BackSpace", "c"};
    for (int i = 0; i < 10; i++)
        typed.push_back("Return");
    typed.push_back("space");
    Case cases[] = {
        {typed, 0, replay::app_file({"ac"})},
        {{"x", "close"}, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys.back());
        testing_support::ScratchDir seen;
        std::unique_ptr<Client> watcher;
        Options o;
        if (c.file.empty())
            o.window_ms = 1000; // it may be gone by the time anyone looks
        o.before = [&](Session &s) {
            std::vector<std::string> argv = {FIRST_SIGHT, seen.path()};
            argv.insert(argv.end(), c.keys.begin(), c.keys.end());
            watcher = std::make_unique<Client>(s.x, argv);
            eventually([&] { return access((seen + "/watching").c_str(), F_OK) == 0; }, std::chrono::seconds(10));
        };
        Session s(o);
        if (!c.file.empty()) {
            EXPECT_TRUE(s.saved()) << s.app.said();
        }
        EXPECT_EQ(s.app.wait(10000), c.status) << s.app.said();
        if (c.file.empty())
            EXPECT_FALSE(access((s.dir + "/VELK.APP").c_str(), F_OK) == 0);
        else
            EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), c.file);
    }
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

// Ending mid-question, by the window's close button with no VELK.APP (with
// one: Scenario.ClosedMidFormKeepsARescue), by destroying the window, or by
// a signal: status 1, no file, an existing file untouched, and
// the answers typed so far, the one being typed included, in a rescue file
// that stderr names, with VELK-1.APP beside it ready to upload.
TEST(Window, EndedMidQuestion)
{
    struct Case {
        const char *name;
        std::function<void(Session &)> end;
        bool existing;
    } cases[] = {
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
        // The closing screen changes no more: the switch alone must repaint
        // it, in full screen with the line its title bar would show.
        ASSERT_TRUE(s.keys({"alt+Return"}));
        const Screen asking = c.covers ? with_console(want.screen("closing"), "Press any key to save VELK.APP")
                                       : want.screen("closing");
        EXPECT_EQ(await_picture(s, full, asking, false), "") << "closing screen, full screen";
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

// The X11 window with no window manager, which covers the screen itself in
// full screen.
class X11Run : public SessionRun {
public:
    explicit X11Run(const Setup &setup)
    {
        Options o = {.file = setup.file, .eacute_keycode = EACUTE_KEYCODE};
        if (!setup.clipboard.empty())
            o.before = [&](Session &s) { owner_ = hold_clipboard(s, setup.clipboard); };
        s = std::make_unique<Session>(o);
    }
    std::string up() override
    {
        if (!s->x.ok())
            return "no X server";
        if (s->win.empty())
            return "no window";
        return s->focus() ? "" : "no focus";
    }
    std::string await_window(const Screen &want, bool banner) override
    {
        return await_picture(*s, {false, replay::W, replay::H, 1}, want, banner);
    }
    bool close() override { return s->tool({WM_DELETE, s->win}); }
    int saved() override { return s->saved() ? s->app.wait(10000) : -2; }
    std::vector<std::string> paste_keys() override { return {"ctrl+v", "shift+Insert", "super+v"}; }
    bool types_eacute() override { return true; }

private:
    std::unique_ptr<Client> owner_;
};

INSTANTIATE_TEST_SUITE_P(Session, Scenario,
                         testing::Values(SessionKind{"X11", [](const Setup &setup) -> std::unique_ptr<WindowRun> {
                             return std::make_unique<X11Run>(setup);
                         }}),
                         kind_name);

