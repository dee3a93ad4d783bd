// The Wayland window on weston, nested in its own Xvfb with its x11
// backend, the program started with DISPLAY unset; keys typed into the X
// server reach weston's window, and weston's screenshots show the program's:
// the scenarios every window session passes, and the Wayland window's own
// rules.
#include "picture.h"
#include "replay_kit.h"
#include "run.h"
#include "scenarios.h"
#include "wayland_relay.h"
#include "xsession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

using namespace e2e;
using replay::Screen;
using testing_support::eventually;

namespace {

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
// libdecor's title-bar plugin keeps font caches it never frees and is
// unloaded before LeakSanitizer looks, so they cannot even be named in a
// suppression: no leak check for these runs.
Options wayland()
{
    return {.width = 1280, .height = 1024, .compositor_width = 1024, .compositor_height = 768,
            .env = {no_leak_check()}};
}

// The program on the compositor through a relay of the test's own, made
// in the compositor's runtime directory once the compositor is up.
void relayed(Options *o, std::unique_ptr<WaylandRelay> *relay)
{
    o->env.push_back("WAYLAND_DISPLAY=velk-relay");
    o->before = [relay](Session &s) {
        std::map<std::string, std::string> env;
        for (const std::string &e : s.compositor->env())
            env[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
        std::string runtime = env["XDG_RUNTIME_DIR"];
        *relay = std::make_unique<WaylandRelay>(runtime + "/velk-relay", runtime + "/" + env["WAYLAND_DISPLAY"]);
    };
}

// The Wayland window on a 1024 x 768 output.
class WaylandRun : public SessionRun {
public:
    explicit WaylandRun(const Setup &setup)
    {
        Options o = wayland();
        o.file = setup.file;
        o.key_delay_ms = 30;
        // The selection is wl-copy's from before the program starts, so
        // that the program's window has the keyboard when the keys come.
        if (!setup.clipboard.empty())
            o.before = [&](Session &s) {
                std::vector<std::string> argv = {"env"};
                for (const std::string &e : s.compositor->env())
                    argv.push_back(e.back() == '=' ? "--unset=" + e.substr(0, e.size() - 1) : e);
                std::vector<std::string> paste = argv;
                argv.insert(argv.end(), {"wl-copy", "--foreground", setup.clipboard});
                owner_ = std::make_unique<Client>(s.x, argv);
                paste.insert(paste.end(), {"wl-paste", "--no-newline"});
                eventually([&] { return s.x.run(paste).out == setup.clipboard; }, std::chrono::seconds(5));
            };
        s = std::make_unique<Session>(o);
    }
    std::string up() override
    {
        if (!s->x.ok())
            return "no X server";
        if (!s->compositor->ok())
            return "no compositor";
        return await_compositor(*s->compositor, replay::run(replay::Script().dump("first")).screen("first"), true,
                                &at_);
    }
    // A banner is found where it is (and the picture's place noted); a
    // screen without one (the closing screen) is looked for where the
    // picture was last found.
    std::string await_window(const Screen &want, bool banner) override
    {
        if (banner) {
            At found;
            std::string fault = await_compositor(*s->compositor, want, false, &found);
            if (fault.empty())
                at_ = found;
            return fault;
        }
        At known = at_;
        return await_compositor(*s->compositor, want, false, &known);
    }
    // In full screen weston's cursor is over the banner, which is not compared.
    std::string await_full_screen(const Screen &want, bool) override
    {
        return eventually(
            [&] {
                Shot shot;
                return s->compositor->screenshot(&shot) ? fitted_fault(shot, want, false) : "no screenshot";
            },
            std::chrono::seconds(8));
    }
    // The close button of libdecor's title bar, clicked through the X server
    // that weston's window fills from its origin: the title bar's rightmost
    // square, clicked once the compositor's screen shows the pointer over
    // it (its cursor, and the button lit), so that the one click falls
    // where the pointer is.
    bool close() override
    {
        int bx = at_.x + replay::W - 12, by = at_.y - 12;
        auto button = [&](std::vector<uint32_t> *px) {
            Shot shot;
            if (!s->compositor->screenshot(&shot))
                return false;
            px->clear();
            for (int y = by - 6; y <= by + 6; y++)
                for (int x = bx - 6; x <= bx + 6; x++)
                    px->push_back(shot.at(x, y));
            return true;
        };
        std::vector<uint32_t> away, over;
        if (!button(&away))
            return false;
        // Into weston's window from outside it, where the X server is
        // larger: a pointer already inside when the window was made may not
        // be weston's to move.
        auto moved = [&] {
            s->tool({"xdotool", "mousemove", "1279", "1023", "mousemove", std::to_string(bx), std::to_string(by)});
            return button(&over) && over != away;
        };
        return eventually(moved, std::chrono::seconds(5)) && s->tool({"xdotool", "click", "1"});
    }
    // The line saying where the file went stays 10 s, or until a key: the
    // key once the program has said so on stderr, just before the line shows.
    int saved() override
    {
        if (!eventually([&] { return s->app.err().find("Saved ") != std::string::npos; }, std::chrono::seconds(10)))
            return -2;
        return s->keys({"space"}) ? s->app.wait(5000) : -2;
    }
    std::vector<std::string> paste_keys() override { return {"ctrl+v", "shift+Insert", "super+v"}; }
    // Weston takes its keymap from the X server's names, not its keycodes.
    bool types_eacute() override { return false; }

private:
    At at_;
    std::unique_ptr<Client> owner_;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Session, Scenario,
                         testing::Values(SessionKind{"Wayland", [](const Setup &setup) -> std::unique_ptr<WindowRun> {
                             return std::make_unique<WaylandRun>(setup);
                         }}),
                         kind_name);

// The pointer over the picture in full screen is hidden, as on X11 (the
// client's requests in WAYLAND_DEBUG's log: weston's screenshot shows its
// own cursor wherever it is): once full screen, the pointer's next cursor is
// none; back in the window, the next is a surface (the theme's arrow).
TEST(Window, WaylandPointerHiddenInFullScreen)
{
    replay::Script script;
    script.dump("first");
    Screen first = replay::run(script).screen("first");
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
    EXPECT_EQ(await_compositor(*s.compositor, replay::run(replay::Script().dump("first")).screen("first"), true, &at), "");
    EXPECT_GE(at.y, 24) << "the title bar above the top of the screen";
}

// No plugin for libdecor to load (a package installed without its
// Recommends): the window still opens, with no title bar (libdecor's own
// fallback), takes the keys and saves.
TEST(Window, WaylandWithoutDecorationsPlugin)
{
    const testing_support::ScratchDir plugins;
    Options o = wayland();
    o.env.push_back("LIBDECOR_PLUGIN_DIR=" + plugins.path());
    Session s(o);
    ASSERT_TRUE(s.x.ok());
    ASSERT_TRUE(s.compositor->ok()) << "no compositor";
    EXPECT_EQ(await_compositor(*s.compositor, replay::run(replay::Script().dump("first")).screen("first"), false), "");
    ASSERT_EQ(s.app.wait(0), -1) << "the program ended: " << s.app.err();
    std::vector<std::string> keys = {"M", "o"};
    keys.insert(keys.end(), 10, "Return");
    keys.push_back("x");
    ASSERT_TRUE(s.keys(keys));
    EXPECT_TRUE(eventually([&] { return s.app.err().find("Saved ") != std::string::npos; }, std::chrono::seconds(10)))
        << s.app.err();
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_EQ(s.app.wait(10000), 0);
    EXPECT_EQ(s.file(), replay::app_file({"Mo"}));
}

// A compositor with no seat (weston's headless backend): the window opens
// and animates, though no key can reach it (nor can it be active, so its
// title bar is not checked); the compositor gone then ends the run as any
// lost display does, with the answers so far (none, so no rescue file).
TEST(Window, WaylandSeatless)
{
    Options o = wayland();
    o.seatless = true;
    Session s(o);
    ASSERT_TRUE(s.x.ok());
    ASSERT_TRUE(s.compositor->ok()) << "no compositor";
    replay::Replay want = replay::run(replay::Script().dump("first"));
    EXPECT_EQ(await_compositor(*s.compositor, want.screen("first"), false), "");
    s.compositor->stop();
    EXPECT_EQ(s.app.wait(10000), 1);
    EXPECT_EQ(s.app.out(), "The display was lost.\n" + replay::console_lines({}));
    EXPECT_EQ(s.app.err(), "");
    EXPECT_FALSE(std::filesystem::exists(s.dir + "/.data/velk")) << "a rescue of nothing";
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
    replay::Replay want = replay::run(script);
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
    // The line saying where the file went leaves with a key (by itself after
    // 10 s: Desktop.TheSavedLineLeavesByItself).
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
    // A buffer destroyed while held is never released, and its id comes back
    // as a new buffer's (libdecor's title bar does that).
    std::regex created(R"(new id (wl_buffer@\d+))");
    std::istringstream log(s.app.err());
    for (std::string line; std::getline(log, line);) {
        std::smatch m;
        if (std::regex_search(line, m, request))
            damage[m[1]].push_back({std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])});
        else if (std::regex_search(line, m, attach) && !held.insert(m[2]).second)
            reattached[m[1]].push_back(m[2]);
        else if (std::regex_search(line, m, release) || std::regex_search(line, m, created))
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

// On an output of scale 2 the picture's buffers have that scale from the
// first one (the output's scale known before the surface is on it), each the
// whole picture at one real pixel a VGA pixel.
TEST(Window, WaylandScaledFromTheFirstBuffer)
{
    Options o = wayland();
    o.compositor_width = 600, o.compositor_height = 500, o.compositor_scale = 2;
    o.env.push_back("WAYLAND_DEBUG=1");
    Session s(o);
    ASSERT_TRUE(s.compositor->ok()) << "no compositor";
    // The banner animates: its surface is the one damaged most often.
    std::regex damage(R"(-> (wl_surface@\d+)\.damage_buffer\((-?\d+), (-?\d+), (-?\d+), (-?\d+)\))");
    auto frames = [&] {
        std::map<std::string, std::vector<std::string>> by_surface;
        std::istringstream log(s.app.err());
        std::smatch m;
        for (std::string line; std::getline(log, line);)
            if (std::regex_search(line, m, damage))
                by_surface[m[1]].push_back(m[2].str() + "," + m[3].str() + " " + m[4].str() + "x" + m[5].str());
        return by_surface;
    };
    auto most = [](const std::map<std::string, std::vector<std::string>> &f) {
        std::pair<std::string, std::vector<std::string>> best;
        for (const auto &[surface, rects] : f)
            if (rects.size() > best.second.size())
                best = {surface, rects};
        return best;
    };
    ASSERT_TRUE(eventually([&] { return most(frames()).second.size() > 20; }, std::chrono::milliseconds(10000)))
        << "the picture is not animating";
    s.app.signal(SIGTERM);
    ASSERT_EQ(s.app.wait(5000), 1);
    auto [picture, rects] = most(frames());
    EXPECT_EQ(rects.front(), "0,0 640x480") << "the first buffer is not the whole picture at scale 2";
    std::regex scale("-> " + picture + R"(\.set_buffer_scale\((\d+)\))");
    std::vector<std::string> scales;
    std::istringstream log(s.app.err());
    std::smatch m;
    for (std::string line; std::getline(log, line);)
        if (std::regex_search(line, m, scale))
            scales.push_back(m[1]);
    ASSERT_FALSE(scales.empty());
    EXPECT_EQ(scales, std::vector<std::string>(scales.size(), "2"));
}

// The first buffer the program commits to its window's surface is its first
// picture, never a blank one: read from the shared memory as the requests
// pass through a socket of the test's own on their way to weston, it holds
// the banner, its red frame, noise and title as some number of passes leave
// them, and below the banner exactly what the headless program shows first. Where the picture opens at twice its size (an output of scale 2),
// each VGA pixel is a square of the buffer's.
TEST(Window, WaylandFirstBufferIsTheBanner)
{
    const Screen first = replay::run(replay::Script().dump("first")).screen("first");
    struct Case {
        int scale, width, height; // the compositor's output, in its units
    } cases[] = {{1, 1024, 768}, {2, 700, 560}};
    for (const Case &c : cases) {
        SCOPED_TRACE("output scale " + std::to_string(c.scale));
        Options o = wayland();
        o.width = 1600, o.height = 1200;
        o.compositor_width = c.width, o.compositor_height = c.height, o.compositor_scale = c.scale;
        std::unique_ptr<WaylandRelay> relay;
        relayed(&o, &relay);
        Session s(o);
        ASSERT_TRUE(s.compositor->ok()) << "no compositor";
        ASSERT_TRUE(relay && relay->ok()) << "no relay";
        Committed buffer;
        ASSERT_EQ(relay->first_commit(&buffer, 10000), "");
        ASSERT_EQ(buffer.width, replay::W * c.scale);
        ASSERT_EQ(buffer.height, replay::H * c.scale);
        EXPECT_EQ(buffer.scale, c.scale);
        Shot shot;
        shot.w = buffer.width, shot.h = buffer.height;
        for (uint32_t px : buffer.argb)
            shot.rgb.insert(shot.rgb.end(), {(uint8_t)(px >> 16), (uint8_t)(px >> 8), (uint8_t)px});
        std::vector<uint8_t> got = indices_at(shot, 0, 0, c.scale);
        // The frame's top line and left column, each pixel a square of 0xAA0000
        // (its format has no alpha).
        auto red = [&](int x, int y) {
            for (int dy = 0; dy < c.scale; dy++)
                for (int dx = 0; dx < c.scale; dx++)
                    if (buffer.at(x * c.scale + dx, y * c.scale + dy) != 0xFFAA0000)
                        return false;
            return true;
        };
        long lit = 0;
        for (int x = 1; x < replay::W; x++)
            lit += red(x, 1);
        for (int y = 2; y <= BANNER_BOTTOM; y++)
            lit += red(1, y);
        long passes = banner_passes(got, 100000);
        EXPECT_GE(passes, 0) << "the banner is no frame plus noise and title";
        // Each pass puts one pixel of noise, which may land on the frame.
        EXPECT_GE(lit, replay::W - 1 + BANNER_BOTTOM - 1 - std::max(passes, 0L))
            << "red pixels on the frame's top line and left column";
        EXPECT_EQ(rows_diff(got, first, BANNER_BOTTOM + 1, replay::H - 1), "");
    }
}

namespace {

// A cursor theme's file (Xcursor's format): one cursor's images, each a
// nominal size, little-endian words throughout.
void write_cursor(const std::string &path, const std::vector<Committed> &images)
{
    std::vector<uint32_t> w = {0x72756358 /* "Xcur" */, 16, 0x10000, (uint32_t)images.size()};
    size_t at = 4 + 3 * images.size();
    for (const Committed &i : images) {
        w.insert(w.end(), {0xFFFD0002, (uint32_t)i.width, (uint32_t)(at * 4)});
        at += 9 + i.argb.size();
    }
    for (const Committed &i : images) {
        w.insert(w.end(), {36, 0xFFFD0002, (uint32_t)i.width, 1, (uint32_t)i.width, (uint32_t)i.height,
                           (uint32_t)i.hot_x, (uint32_t)i.hot_y, 0});
        w.insert(w.end(), i.argb.begin(), i.argb.end());
    }
    testing_support::write_file(path, std::string((const char *)w.data(), w.size() * 4));
}

} // namespace

// The pointer over the picture shows the cursor theme's arrow as the
// compositor is handed it: left_ptr at XCURSOR_SIZE with its hotspot, from a
// theme of the test's own whose arrow differs at each size; and with no
// theme to be found, libwayland-cursor's own arrow.
TEST(Window, WaylandPointerIsTheThemesArrow)
{
    const testing_support::ScratchDir icons, nothing;
    std::vector<Committed> arrows;
    for (int size : {16, 24, 32}) {
        Committed a = {size, size, 1, size / 8, size / 4};
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                a.argb.push_back(x > y ? 0 : 0xFF000000 | (uint32_t)size << 16 | (uint32_t)(x * 7) << 8 | y);
        arrows.push_back(a);
    }
    std::filesystem::create_directories(icons + "/velk-test/cursors");
    write_cursor(icons + "/velk-test/cursors/left_ptr", arrows);
    const struct {
        const char *name;
        std::vector<std::string> env;
        const Committed *want; // null: any arrow at all
    } cases[] = {
        {"the theme's", {"XCURSOR_PATH=" + icons, "XCURSOR_THEME=velk-test", "XCURSOR_SIZE=24"}, &arrows[1]},
        {"no theme", {"XCURSOR_PATH=" + nothing, "XCURSOR_THEME=", "XCURSOR_SIZE=24"}, nullptr},
    };
    Screen first = replay::run(replay::Script().dump("first")).screen("first");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Options o = wayland();
        o.env.insert(o.env.end(), c.env.begin(), c.env.end());
        std::unique_ptr<WaylandRelay> relay;
        relayed(&o, &relay);
        Session s(o);
        ASSERT_TRUE(s.compositor->ok()) << "no compositor";
        ASSERT_TRUE(relay && relay->ok()) << "no relay";
        At at;
        ASSERT_EQ(await_compositor(*s.compositor, first, true, &at), "");
        // Into weston's window from outside it, below the banner.
        Committed cursor;
        std::string inside[] = {std::to_string(at.x + 300), std::to_string(at.y + 300)};
        ASSERT_EQ(eventually(
                      [&] {
                          s.tool({"xdotool", "mousemove", "1279", "1023", "mousemove", inside[0], inside[1]});
                          return relay->first_cursor(&cursor, 1000);
                      },
                      std::chrono::seconds(5)),
                  "");
        if (c.want) {
            EXPECT_EQ(cursor.width, c.want->width);
            EXPECT_EQ(cursor.height, c.want->height);
            EXPECT_EQ(cursor.hot_x, c.want->hot_x);
            EXPECT_EQ(cursor.hot_y, c.want->hot_y);
            EXPECT_TRUE(cursor.argb == c.want->argb) << "not the theme's arrow at its size";
        } else {
            EXPECT_GT(cursor.width, 0);
            EXPECT_TRUE(std::any_of(cursor.argb.begin(), cursor.argb.end(), [](uint32_t p) { return p >> 24; }))
                << "a cursor with nothing to see";
        }
    }
}

// The compositor goes away mid-question or at the closing screen: as when
// the X server is lost, status 1, VELK.APP untouched, the answers typed so
// far on stdout after a line saying the display was lost, and in a rescue
// file, never taken for the window closed (which saves on the closing
// screen and keeps the answers in a rescue file before it, nothing on
// stdout; Scenario.ClosedMidFormKeepsARescue/Wayland).
TEST(Window, WaylandLost)
{
    const std::string old = "Handle:older run\r\n";
    for (LostCase &c : lost_cases()) {
        SCOPED_TRACE(c.name);
        Screen want = replay::run(c.shown).screen("shown");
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
        ASSERT_EQ(await_compositor(weston, replay::run(replay::Script().dump("first")).screen("first"), true, &at), "");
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

