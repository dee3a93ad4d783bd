// The Windows program under wine in its own Xvfb, with openbox as the
// window manager (wine hands keyboard focus only to a window a manager has
// activated), typed at with xdotool and photographed with import. All tests
// share the one wine prefix the test run made, one at a time; each ends the
// prefix's wine server, whose desktop process would otherwise outlive the
// test's X server.
#include "picture.h"
#include "replay_kit.h"
#include "run.h"
#include "scenarios.h"
#include "xsession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <filesystem>
#include <pty.h>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace e2e;
using replay::Screen;
using testing_support::eventually;

namespace {

std::vector<std::string> wine_env()
{
    return {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
}

// How the program is started: from a shell, standard streams to files (or
// standard output closed, or a full pipe nobody reads), or as Explorer
// starts it, with none (through wine's start, in the test's directory,
// waiting for its status).
enum Start { SHELL, STDOUT_CLOSED, STDOUT_STUCK, EXPLORER };

// A Unix path as the program names it, through wine's drive Z:.
std::string windows_path(const std::string &unix_path)
{
    std::string w = "Z:" + unix_path;
    for (char &c : w)
        if (c == '/')
            c = '\\';
    return w;
}

// The rescue folder in the prefix, %LOCALAPPDATA%\velk: as the test reaches
// it, and as the program names it.
std::string user_name()
{
    const passwd *pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}
const std::string rescue = std::string(WINE_PREFIX) + "/drive_c/users/" + user_name() + "/AppData/Local/velk";
const std::string rescue_windows = "C:\\users\\" + user_name() + "\\AppData\\Local\\velk\\";

// A pipe already full whose reader never reads, held by the test.
struct StuckPipe {
    int fd[2] = {-1, -1};
    StuckPipe()
    {
        if (pipe2(fd, O_CLOEXEC | O_NONBLOCK) != 0)
            std::abort();
        char block[4096] = {};
        while (write(fd[1], block, sizeof block) > 0) {
        }
    }
    ~StuckPipe()
    {
        close(fd[0]);
        close(fd[1]);
    }
    // Opened afresh by that name, the pipe blocks its writer.
    std::string path() const { return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd[1]); }
};

std::vector<std::string> launcher(Start how, const std::string &dir)
{
    static StuckPipe stuck;
    if (how == SHELL)
        return {WINE64};
    if (how == STDOUT_CLOSED)
        return {"/bin/sh", "-c", "exec >&- \"$0\" \"$1\"", WINE64};
    if (how == STDOUT_STUCK)
        return {"/bin/sh", "-c", "exec >\"$0\" \"$1\" \"$2\"", stuck.path(), WINE64};
    return {WINE64, "start", "/wait", "/d", windows_path(dir), "/unix"};
}

// The Windows program under wine, with openbox to activate its window and é
// on its spare key (wine reads the map once, when it starts, so it is set
// before); started as how says, in its directory, with an earlier VELK.APP
// there (old_file) or a directory of that name (app_dir).
Options wine_options(int w, int h, const std::string &old_file = "", bool app_dir = false, Start how = SHELL)
{
    return {.width = w,
            .height = h,
            .file = old_file,
            .file_is_dir = app_dir,
            .window_manager = true,
            .eacute_keycode = EACUTE_KEYCODE,
            .env = wine_env(),
            .launcher = [how](const std::string &dir) { return launcher(how, dir); },
            .program = VELK_EXE,
            .window_ms = 30000,
            .key_delay_ms = 20};
}

// What the program wrote to standard error. Wine's own processes started
// with it (the server's services, the desktop) inherit that stream and
// may report their own faults there, a "wine: " line each: not the
// program's, whose ending the status and files tell.
std::string program_err(const Session &s)
{
    std::istringstream all(testing_support::read_file(s.dir + "/.stderr"));
    std::string kept, line;
    while (std::getline(all, line))
        if (line.rfind("wine: ", 0) != 0)
            kept += line + (all.eof() ? "" : "\n");
    return kept;
}

void stop_wine()
{
    testing_support::run({WINESERVER, "-k"}, "/", wine_env());
    testing_support::run({WINESERVER, "-w"}, "/", wine_env());
}

struct WineSession : Session {
    WineSession(int w, int h, const std::string &old_file = "", bool app_dir = false, Start how = SHELL)
        : Session(wine_options(w, h, old_file, app_dir, how))
    {
    }
    ~WineSession() { stop_wine(); }
};

// The Windows program started from a shell, its rescue folder emptied
// before and after.
class WineRun : public SessionRun {
public:
    explicit WineRun(const Setup &setup)
    {
        std::filesystem::remove_all(rescue);
        Options o = wine_options(1024, 768, setup.file);
        if (!setup.clipboard.empty())
            o.before = [&](Session &s) { owner_ = hold_clipboard(s, setup.clipboard); };
        s = std::make_unique<Session>(o);
    }
    ~WineRun() override
    {
        owner_.reset();
        s.reset();
        stop_wine();
        std::filesystem::remove_all(rescue);
    }
    std::string up() override
    {
        if (!s->x.ok())
            return "no X server";
        if (!s->wm)
            return "no window manager";
        if (s->win.empty())
            return "no window";
        return s->activate() ? "" : "not activated";
    }
    std::string await_window(const Screen &want, bool banner) override
    {
        return await_rows(s->x, s->win, 1, want, banner ? BANNER_BOTTOM + 1 : 0, replay::H - 1, 15000);
    }
    bool close() override { return s->tool({WM_DELETE, s->win}); }
    // Started from a shell, the program shows no line for the saved file.
    int saved() override { return s->app.wait(15000); }
    std::string rescue_folder() override { return rescue; }
    std::string saved_line() override { return "Saved " + windows_path(s->dir.path()) + "\\VELK.APP\n"; }
    std::string kept_line(int n) override
    {
        return "The answers are kept in " + rescue_windows + "answers-" + std::to_string(n) + ".txt\n";
    }
    std::vector<std::string> paste_keys() override { return {"ctrl+v", "shift+Insert"}; }
    bool types_eacute() override { return true; }

private:
    std::unique_ptr<Client> owner_;
};

// Keys for xdotool: "@name" a key (or "a+b" chord), "#digits" the digits
// on the keypad with Alt held, anything else typed as ASCII text.
bool send(Xvfb &x, const std::vector<std::string> &input)
{
    for (const std::string &in : input) {
        std::vector<std::string> argv = {"xdotool"};
        if (in[0] == '@') {
            argv.insert(argv.end(), {"key", "--delay", "20", in.substr(1)});
        } else if (in[0] == '#') {
            // Keypad digits by their Num Lock-off names, so no Shift is added.
            static const char *const pad[10] = {"KP_Insert", "KP_End",  "KP_Down", "KP_Next", "KP_Left",
                                                "KP_Begin",  "KP_Right", "KP_Home", "KP_Up",   "KP_Prior"};
            argv.insert(argv.end(), {"keydown", "Alt_L"});
            for (char d : in.substr(1))
                argv.insert(argv.end(), {"key", pad[d - '0']});
            argv.insert(argv.end(), {"keyup", "Alt_L"});
        } else {
            argv.insert(argv.end(), {"type", "--delay", "20", in});
        }
        if (x.run(argv).status != 0)
            return false;
    }
    return true;
}

// "Mo" for the first answer, Enter to the closing screen, which waits with
// its caption asking for the key that saves.
bool to_closing_screen(Session &s)
{
    return s.activate() && s.type("Mo") && s.keys(std::vector<std::string>(10, "Return")) &&
           eventually([&] { return s.title() == "Press any key to save VELK.APP"; }, std::chrono::seconds(15),
                      std::chrono::milliseconds(50));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Session, Scenario,
                         testing::Values(SessionKind{"Wine", [](const Setup &setup) -> std::unique_ptr<WindowRun> {
                             return std::make_unique<WineRun>(setup);
                         }}),
                         kind_name);

// The frame in VGA red and the title at their exact pixels in the window of
// the group's name, at 1x where only that fits and at 2x where twice fits;
// then ten Enters, the closing screen, a key, status 0 and a file of ten
// empty lines.
TEST(Wine, FrameTitleAndClosingScreen)
{
    struct Case {
        int w, h, scale;
    } cases[] = {{1024, 768, 1}, {1600, 1200, 2}};
    replay::Script script;
    script.enters(10).dump("closing").key(' ');
    replay::Replay want = replay::run(script);
    ASSERT_EQ(want.status, 0);

    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        WineSession s(c.w, c.h);
        ASSERT_TRUE(s.x.ok());
        ASSERT_NE(s.wm, nullptr) << "no window manager";
        ASSERT_FALSE(s.win.empty()) << "no window titled with the group's name";
        // The first frame may not be drawn yet when the window maps.
        Shot shot;
        long passes = -1;
        std::string rows = "no screenshot";
        eventually(
            [&] {
                if (screenshot(s.x, s.win, &shot) && shot.w == 640 * c.scale && shot.h == 480 * c.scale) {
                    std::vector<uint8_t> got = to_indices(shot, c.scale);
                    passes = banner_passes(got, 100000);
                    rows = rows_diff(got, replay::expected(0, 1, {}), BANNER_BOTTOM + 1, replay::H - 1);
                }
                return passes > 0 && rows.empty();
            },
            std::chrono::seconds(10), std::chrono::milliseconds(100));
        EXPECT_EQ(shot.w, 640 * c.scale);
        EXPECT_EQ(shot.h, 480 * c.scale);
        EXPECT_GT(passes, 0) << "the banner is no frame plus noise and title";
        EXPECT_EQ(rows, "");

        ASSERT_TRUE(s.activate());
        ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
        EXPECT_EQ(await_rows(s.x, s.win, c.scale, want.screen("closing"), 0, replay::H - 1, 15000), "");
        EXPECT_EQ(s.app.wait(0), -1) << "ended before the closing key";
        ASSERT_TRUE(s.keys({"space"}));
        EXPECT_EQ(s.app.wait(15000), 0);
        EXPECT_EQ(s.app.out(), "");
        EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), replay::app_file({}));
    }
}

// Closing the window mid-question where there is no VELK.APP (over one:
// Scenario.ClosedMidFormKeepsARescue), or the session ending (wineboot's end
// of session sends WM_QUERYENDSESSION and WM_ENDSESSION): status 1, an
// existing VELK.APP untouched, none made where there was none, and the
// answers typed so far in a rescue file under %LOCALAPPDATA%\velk.
TEST(Wine, EndedMidQuestion)
{
    const std::string old = "Handle:older run\r\n";
    replay::Script partial;
    partial.type("Mo").key(replay::ENTER).type("Re").dump("mid");
    Screen mid = replay::run(partial).screen("mid");
    struct Case {
        const char *name;
        bool existing, end_session;
    } cases[] = {
        {"window closed, no file", false, false}, {"session ended", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(rescue);
        bool existing = c.existing;
        WineSession s(1024, 768, existing ? old : "");
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.activate());
        ASSERT_TRUE(s.type("Mo"));
        ASSERT_TRUE(s.keys({"Return"}));
        ASSERT_TRUE(s.type("Re"));
        ASSERT_EQ(await_rows(s.x, s.win, 1, mid, BANNER_BOTTOM + 1, replay::H - 1, 15000), "");
        if (c.end_session) {
            std::vector<std::string> env = wine_env();
            env.push_back("DISPLAY=" + s.x.display());
            testing_support::run({WINE64, "wineboot", "--end-session"}, "/", env);
        } else {
            ASSERT_TRUE(s.tool({WM_DELETE, s.win}));
        }
        EXPECT_EQ(s.app.wait(15000), 1);
        struct stat st;
        if (existing)
            EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), old);
        else
            EXPECT_NE(stat((s.dir + "/VELK.APP").c_str(), &st), 0);
        // The answers so far, the one being typed included, kept.
        EXPECT_EQ(testing_support::read_file(rescue + "/answers-1.txt"), replay::console_lines({"Mo", "Re"}));
        EXPECT_EQ(testing_support::read_file(rescue + "/VELK-1.APP"), replay::app_file({"Mo", "Re"}));
    }
    std::filesystem::remove_all(rescue);
}

// Failure 4: a directory where VELK.APP would go. The message and the ten
// lines on standard output, byte for byte as the headless program prints
// them for the same keys, then the system's reason on standard error, and
// status 1; with standard output closed, or a full pipe nobody reads, which
// is given up, all of it on standard error, and the answers in a rescue file
// that stderr names.
TEST(Wine, Failure4DirectoryNamedVelkApp)
{
    testing_support::Run want;
    {
        testing_support::ScratchDir dir;
        ASSERT_EQ(mkdir((dir + "/VELK.APP").c_str(), 0755), 0);
        replay::Script script;
        script.type("Morv").key(replay::TAB).type("ane").key(replay::ENTER).enters(9).key(' ');
        want = testing_support::run_headless(script.text, dir);
    }
    ASSERT_EQ(want.status, 1);
    ASSERT_EQ(want.out.rfind("Cannot create 'VELK.APP'\n", 0), 0u) << want.out;

    // The system's reason, as Windows' C runtime words it for a directory.
    const std::string reason = "VELK.APP: Permission denied\n";
    size_t eol = want.out.find('\n') + 1;
    for (Start how : {SHELL, STDOUT_CLOSED, STDOUT_STUCK}) {
        SCOPED_TRACE(how == SHELL ? "stdout to a file" : how == STDOUT_CLOSED ? "stdout closed" : "stdout stuck");
        WineSession s(1024, 768, "", true, how);
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.activate());
        ASSERT_TRUE(send(s.x, {"Morv", "@Tab", "ane", "@Return"}));
        ASSERT_TRUE(s.keys(std::vector<std::string>(9, "Return")));
        ASSERT_TRUE(s.keys({"space"}));
        EXPECT_EQ(s.app.wait(15000), 1);
        std::string err = program_err(s);
        if (how == SHELL) {
            EXPECT_EQ(s.app.out(), want.out);
            EXPECT_EQ(err, reason);
        } else {
            std::string said = want.out.substr(0, eol) + reason + want.out.substr(eol);
            EXPECT_EQ(err.substr(0, said.size()), said);
            EXPECT_TRUE(std::regex_match(err.substr(std::min(said.size(), err.size())),
                                         std::regex(R"(The answers are kept in C:\\users\\[^\\]+\\AppData\\Local)"
                                                    R"(\\velk\\answers-[0-9]+\.txt\n)")))
                << err;
        }
        struct stat st;
        ASSERT_EQ(stat((s.dir + "/VELK.APP").c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
}

// Failure 4 when started as from Explorer, with no console to write to:
// the console's text over the closing screen in the console font, as in the
// Linux window, until a key; status 1, and the ten lines kept in a new
// rescue file under %LOCALAPPDATA%\velk, beside an earlier one left as it
// was, its path on the line after them, then the file to upload and the key
// that closes.
TEST(Wine, Failure4FromExplorerInTheWindowAndRescueFile)
{
    testing_support::Run want;
    {
        testing_support::ScratchDir dir;
        ASSERT_EQ(mkdir((dir + "/VELK.APP").c_str(), 0755), 0);
        replay::Script script;
        script.type("Morvane").key(replay::ENTER).enters(9).key(' ');
        want = testing_support::run_headless(script.text, dir);
    }
    size_t eol = want.out.find('\n');
    ASSERT_EQ(want.out.substr(0, eol + 1), "Cannot create 'VELK.APP'\n");
    Screen closing = replay::run(replay::Script().type("Morvane").enters(10).dump("closing")).screen("closing");

    std::filesystem::remove_all(rescue);
    ASSERT_TRUE(std::filesystem::create_directories(rescue));
    testing_support::write_file(rescue + "/answers-1.txt", "an earlier run's\n");

    WineSession s(1024, 768, "", true, EXPLORER);
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.activate());
    ASSERT_TRUE(s.type("Morvane"));
    ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
    ASSERT_TRUE(s.keys({"space"}));
    std::string kept = rescue_windows + "answers-2.txt";
    // Under the message the system's reason (a folder opened for writing is
    // refused on Windows), and after the lines where they are kept, the file
    // to upload instead and the key that closes.
    std::string text = want.out;
    text.insert(eol + 1, "VELK.APP: Permission denied\n");
    Screen shown = with_console(closing, text + "The answers are kept in " + kept + "\nUpload " + rescue_windows +
                                             "VELK-2.APP instead of VELK.APP.\nPress any key to close this window.\n");
    EXPECT_EQ(await_rows(s.x, s.win, 1, shown, 0, replay::H - 1, 15000), "");
    EXPECT_EQ(s.app.wait(0), -1) << "ended under the failure's text";
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_EQ(s.app.wait(15000), 1);
    EXPECT_EQ(testing_support::read_file(rescue + "/answers-1.txt"), "an earlier run's\n");
    EXPECT_EQ(testing_support::read_file(rescue + "/answers-2.txt"), want.out.substr(eol + 1));
    std::filesystem::remove_all(rescue);
}

// While the closing screen waits the caption asks for the key that saves;
// the key or Ctrl+Break (which wine reports as VK_CANCEL with Num Lock's scan
// code) saves, status 0, VELK.APP as the key gives it, and standard error
// names it by its whole path (closing the window there:
// Scenario.ClosedOnTheClosingScreenSaves).
TEST(Wine, ClosingScreenAsksAndClosingSaves)
{
    struct Case {
        const char *name;
        const char *key; // xdotool's
    } cases[] = {{"closing key", "space"}, {"Ctrl+Break", "ctrl+Break"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WineSession s(1024, 768, "Handle:older run\r\n");
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(to_closing_screen(s)) << s.title();
        EXPECT_EQ(s.app.wait(0), -1);
        // The exe's icons as wine hands them to the window manager, the 16
        // pixel one drawn for its size, none a black square.
        std::vector<int> sizes;
        EXPECT_EQ(icon_fault(s.x, s.win, &sizes), "");
        EXPECT_EQ(sizes, (std::vector<int>{32, 16}));
        ASSERT_TRUE(s.keys({c.key}));
        EXPECT_EQ(s.app.wait(15000), 0);
        EXPECT_EQ(s.file(), replay::app_file({"Mo"}));
        EXPECT_EQ(s.app.out(), "");
        EXPECT_EQ(program_err(s), "Saved " + windows_path(s.dir.path()) + "\\VELK.APP\n");
    }
}

// A folder that takes no new file (immutable here, which binds root too)
// around a VELK.APP that may be written: written in place once its old bytes
// are kept in the rescue folder, beside an earlier run's copy left as it
// was, and stderr says where before it names the file.
TEST(Wine, InPlaceWhereTheFolderTakesNoNewFile)
{
    const std::string old = "Handle:older run\r\n";
    std::filesystem::remove_all(rescue);
    ASSERT_TRUE(std::filesystem::create_directories(rescue));
    testing_support::write_file(rescue + "/old-VELK-1.APP", "an earlier run's\n");
    WineSession s(1024, 768, old);
    ASSERT_FALSE(s.win.empty()) << "no window";
    struct Immutable {
        std::string dir;
        bool set = testing_support::run({"chattr", "+i", dir}, "/").status == 0;
        ~Immutable()
        {
            if (set)
                testing_support::run({"chattr", "-i", dir}, "/");
        }
    } frozen{s.dir.path()};
    if (!frozen.set)
        GTEST_SKIP() << "no immutable folders here";
    ASSERT_TRUE(to_closing_screen(s)) << s.title();
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_EQ(s.app.wait(15000), 0);
    EXPECT_EQ(s.file(), replay::app_file({"Mo"}));
    std::string kept = rescue_windows + "old-VELK-2.APP";
    EXPECT_EQ(s.app.out(), "");
    EXPECT_EQ(program_err(s), "VELK.APP is written in place, as its folder takes no new file; the old one is kept in " +
                               kept + "\nSaved " + windows_path(s.dir.path()) + "\\VELK.APP\n");
    EXPECT_EQ(testing_support::read_file(rescue + "/old-VELK-1.APP"), "an earlier run's\n");
    EXPECT_EQ(testing_support::read_file(rescue + "/old-VELK-2.APP"), old);
    std::filesystem::remove_all(rescue);
}

// VELK.APP a link to a file in another folder, as wine shows a Unix link
// (a file like any other, which the system resolves when it opens it): the
// file it names is replaced beside itself, so the link stays a link, and
// neither folder keeps a folder of the save's.
TEST(Wine, LinkStaysALink)
{
    WineSession s(1024, 768);
    ASSERT_FALSE(s.win.empty()) << "no window";
    std::string real = s.dir + "/elsewhere/real.APP";
    ASSERT_TRUE(std::filesystem::create_directory(s.dir + "/elsewhere"));
    testing_support::write_file(real, "Handle:older run\r\n");
    std::filesystem::create_symlink("elsewhere/real.APP", s.dir + "/VELK.APP");
    ASSERT_TRUE(to_closing_screen(s)) << s.title();
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_EQ(s.app.wait(15000), 0);
    ASSERT_TRUE(std::filesystem::is_symlink(s.dir + "/VELK.APP"));
    EXPECT_EQ(std::filesystem::read_symlink(s.dir + "/VELK.APP"), "elsewhere/real.APP");
    EXPECT_EQ(testing_support::read_file(real), replay::app_file({"Mo"}));
    for (const std::string &folder : {s.dir.path(), s.dir + "/elsewhere"})
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".VELK.APP."), std::string::npos) << entry.path();
    EXPECT_EQ(program_err(s), "Saved " + windows_path(s.dir.path()) + "\\VELK.APP\n");
}

// --help and --version answer on standard output before any window opens.
TEST(Wine, CommandLine)
{
    testing_support::ScratchDir dir;
    std::vector<std::string> env = wine_env();
    env.push_back("DISPLAY=");
    testing_support::Run r = testing_support::run({WINE64, VELK_EXE, "--version"}, dir, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "velk_app 1.0.0\n");
    for (const char *help : {"--help", "-h"}) {
        r = testing_support::run({WINE64, VELK_EXE, help}, dir, env);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out.rfind("Usage: velk_app [-h | --help | --version]\n", 0), 0u) << r.out;
    }
    stop_wine();
}

// --read on Windows: the files named (one with é in its name, through the
// wide command line) as UTF-8 text and as CSV on standard output, control
// codes visible, one that is not an application named on standard error,
// and no window.
TEST(Wine, ReadsApplications)
{
    testing_support::ScratchDir dir;
    testing_support::write_file(dir + "/caf\xC3\xA9.app",
                                replay::app_file({"Mo\x1b[2J", "a\tb", "", "", "", "\x9c" "5", "", "", "", ""}));
    testing_support::write_file(dir + "/lf.app", "Handle:\n");
    std::vector<std::string> env = wine_env();
    env.push_back("DISPLAY=");
    const std::string lines = "Handle:Mo^[[2J\nReal Name:a^Ib\nPhone Number:\xC2\xA3" "5\nUser Ref #1:\nUser Ref #2:\n"
                              "User Ref #3:\nBBS Name:\nBBS Number:\nSkills:\nAffils:\n";
    const std::string bad = "velk_app: lf.app: line 1: a line end without CR (LF alone); not an application\n";
    testing_support::Run r = testing_support::run({WINE64, VELK_EXE, "--read", "caf\xC3\xA9.app", "lf.app"}, dir, env);
    EXPECT_EQ(r.out, "caf\xC3\xA9.app\n" + lines);
    EXPECT_EQ(r.err, bad);
    EXPECT_EQ(r.status, 1);
    r = testing_support::run({WINE64, VELK_EXE, "--read", "--csv", "caf\xC3\xA9.app"}, dir, env);
    EXPECT_EQ(r.out, "File,Handle,Real Name,Phone Number,User Ref #1,User Ref #2,User Ref #3,BBS Name,BBS Number,"
                     "Skills,Affils\r\ncaf\xC3\xA9.app,Mo^[[2J,a^Ib,\xC2\xA3" "5,,,,,,,\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/VELK.APP"));
    stop_wine();
}

// Alt+Enter to borderless full screen and back: on 1366 x 768, where a
// whole scale would leave more than a quarter empty, the picture fills the
// largest 4:3 rectangle, every VGA pixel's colour right at its centre, black
// around it; on 1600 x 1200 it is 2x, whole; back in the window 1x again,
// the program never seeing an Enter.
TEST(Wine, FullScreenAndBack)
{
    replay::Script script;
    script.type("Mo").dump("mo").enters(10).key(' ');
    replay::Replay want = replay::run(script);
    ASSERT_EQ(want.status, 0);
    for (auto [w, h] : {std::pair{1366, 768}, std::pair{1600, 1200}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        WineSession s(w, h);
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.activate());
        ASSERT_TRUE(s.type("Mo"));
        int scale = h >= 1200 ? 2 : 1; // in the window
        ASSERT_EQ(await_rows(s.x, s.win, scale, want.screen("mo"), BANNER_BOTTOM + 1, replay::H - 1, 15000), "");
        ASSERT_TRUE(s.keys({"alt+Return"}));
        // 1600 x 1200 holds 2x whole; 1366 x 768 gets the fitted picture.
        bool whole = h >= 1200;
        auto fault = [&]() -> std::string {
            Shot shot;
            if (!screenshot(s.x, "root", &shot))
                return "no screenshot";
            if (!whole)
                return fitted_fault(shot, want.screen("mo"));
            std::vector<uint8_t> got = to_indices(shot, 2);
            std::string rows = rows_diff(got, want.screen("mo"), BANNER_BOTTOM + 1, replay::H - 1);
            if (rows.empty() && banner_passes(got, 100000) < 0)
                return "the banner is no frame plus noise and title";
            return rows;
        };
        EXPECT_EQ(eventually(fault, std::chrono::seconds(10)), "") << "full screen";
        // Wine may swap the window's surface a while after a switch: the
        // picture must stay, not only show once.
        EXPECT_EQ(testing_support::holds(fault, std::chrono::seconds(2)), "") << "full screen, settling";
        // Back with right Alt alone (xdotool would press left Alt with it).
        ASSERT_TRUE(s.tool({XKEY, "+Alt_R", "+Return", "-Return", "-Alt_R"}));
        EXPECT_EQ(await_rows(s.x, s.win, scale, want.screen("mo"), BANNER_BOTTOM + 1, replay::H - 1, 15000), "")
            << "back in the window";
        auto window_fault = [&] { return await_rows(s.x, s.win, scale, want.screen("mo"), BANNER_BOTTOM + 1, replay::H - 1, 0); };
        EXPECT_EQ(testing_support::holds(window_fault, std::chrono::seconds(2)), "") << "back in the window, settling";
        ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
        ASSERT_TRUE(s.keys({"space"}));
        EXPECT_EQ(s.app.wait(15000), 0);
        EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), replay::app_file({"Mo"}));
    }
}

// What a child started with forkpty writes to its terminal, until it ends or
// limit is up (then it is killed); its status as a shell gives it, -1 when
// killed here. The terminal is closed either way.
static int read_pty_to_end(pid_t pid, int master, std::string *shown, std::chrono::milliseconds limit)
{
    int status = -1;
    eventually(
        [&] {
            char buf[4096];
            for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
                shown->append(buf, (size_t)n);
            int st;
            if (waitpid(pid, &st, WNOHANG) == pid)
                status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status >= 0;
        },
        limit, std::chrono::milliseconds(50));
    if (status < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(master);
    return status;
}

// Started from a terminal (a pty that is its controlling terminal), the
// program writes to its console. Ctrl+C typed there (wine makes the console
// event of it) ends the run with status 1, by the program's own handler:
// without it, the process ends with status 0 under wine; an existing
// VELK.APP stays untouched. Started by the console's own program (cmd's
// start /wait), whose console it attaches to, a failed save says so there,
// the reason (its stderr line) and the answers included.
TEST(Wine, InItsTerminal)
{
    const std::string old = "Handle:older run\r\n";
    for (bool ctrl_c : {true, false}) {
        SCOPED_TRACE(ctrl_c ? "Ctrl+C mid-form" : "a failed save");
        stop_wine();
        Xvfb x(1024, 768);
        ASSERT_TRUE(x.ok());
        testing_support::ScratchDir dir;
        std::unique_ptr<Client> wm;
        if (ctrl_c) {
            testing_support::write_file(dir + "/VELK.APP", old);
        } else {
            ASSERT_EQ(mkdir((dir + "/VELK.APP").c_str(), 0755), 0);
            wm = start_window_manager(x, dir); // which activates the window for the keys
            ASSERT_TRUE(wm) << "no window manager";
        }
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("DISPLAY", x.display().c_str(), 1);
            for (const std::string &e : wine_env())
                putenv(strdup(e.c_str()));
            if (chdir(dir.path().c_str()) != 0)
                _exit(126);
            if (ctrl_c)
                testing_support::exec_child({WINE64, VELK_EXE});
            // From the terminal's console program, which waits for it.
            testing_support::exec_child({WINE64, "cmd", "/c", "start", "/wait", windows_path(VELK_EXE)});
        }
        fcntl(master, F_SETFL, O_NONBLOCK);
        std::string win = find_window(x, 30000);
        EXPECT_FALSE(win.empty()) << "no window";
        if (ctrl_c) {
            ASSERT_EQ(write(master, "\x03", 1), 1);
        } else {
            ASSERT_EQ(x.run({"xdotool", "windowactivate", "--sync", win}).status, 0);
            ASSERT_TRUE(send(x, {"Mo"}));
            std::vector<std::string> keys = {"xdotool", "key", "--delay", "20"};
            keys.insert(keys.end(), 10, "Return");
            keys.push_back("space");
            ASSERT_EQ(x.run(keys).status, 0);
        }
        std::string shown; // the terminal's text, its escape sequences left out
        int status = read_pty_to_end(pid, master, &shown, std::chrono::seconds(15));
        wm.reset();
        stop_wine();
        EXPECT_EQ(status, 1);
        if (ctrl_c) {
            EXPECT_EQ(testing_support::read_file(dir + "/VELK.APP"), old);
        } else {
            shown = std::regex_replace(shown, std::regex("\x1B\\[[0-9;?]*[A-Za-z]"), "");
            for (const char *line : {"Cannot create 'VELK.APP'", "VELK.APP: Permission denied", "Handle:Mo"})
                EXPECT_NE(shown.find(line), std::string::npos) << line << " not in: " << shown;
        }
    }
}

// Ctrl+C in the console during the save (a program of the host's own,
// tests/windows/held_event.cpp, makes the event mid-save): the host's handler
// holds it while the save goes on, and the run then ends with status 1,
// VELK.APP written whole.
TEST(Wine, ConsoleEventWaitsForTheSave)
{
    stop_wine();
    testing_support::ScratchDir dir;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("DISPLAY");
        for (const std::string &e : wine_env())
            putenv(strdup(e.c_str()));
        if (chdir(dir.path().c_str()) != 0)
            _exit(126);
        testing_support::exec_child({WINE64, HELD_EVENT});
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    int status = read_pty_to_end(pid, master, &shown, std::chrono::seconds(30));
    stop_wine();
    EXPECT_EQ(status, 1);
    // The console draws each character between escape sequences, a space as a move.
    shown = std::regex_replace(shown, std::regex("\x1B\\[[0-9;?]*[A-Za-z]"), "");
    EXPECT_NE(shown.find("thesavewenton"), std::string::npos) << "ended before the save did: " << shown;
    EXPECT_EQ(testing_support::read_file(dir + "/VELK.APP"), "Handle:held\r\n");
}

// Resized by hand: at 1000 x 700 a whole scale would fill under 3/4, so the
// picture is the largest 4:3 fit, every VGA pixel right at its centre; at
// 700 x 520 it is 1x again, centred on black.
TEST(Wine, Resized)
{
    replay::Script script;
    script.type("Mo").dump("mo").enters(10).key(' ');
    replay::Replay want = replay::run(script);
    ASSERT_EQ(want.status, 0);
    WineSession s(1400, 1050);
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.activate());
    ASSERT_TRUE(s.type("Mo"));
    struct Size {
        int w, h;
        bool fitted;
    } sizes[] = {{1000, 700, true}, {700, 520, false}};
    for (const Size &z : sizes) {
        SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
        ASSERT_TRUE(s.tool({"xdotool", "windowsize", "--sync", s.win, std::to_string(z.w), std::to_string(z.h)}));
        auto fault = [&]() -> std::string {
            Shot shot;
            if (!screenshot(s.x, s.win, &shot))
                return "no screenshot";
            if (shot.w != z.w || shot.h != z.h)
                return "shot is " + std::to_string(shot.w) + "x" + std::to_string(shot.h);
            if (z.fitted)
                return fitted_fault(shot, want.screen("mo"));
            std::vector<uint8_t> got = to_indices(shot, 1);
            std::string rows = rows_diff(got, want.screen("mo"), BANNER_BOTTOM + 1, replay::H - 1);
            if (rows.empty() && banner_passes(got, 100000) < 0)
                return "the banner is no frame plus noise and title";
            int x0 = (z.w - 640) / 2, y0 = (z.h - 480) / 2;
            for (int y = 0; y < z.h && rows.empty(); y++)
                for (int x = 0; x < z.w && rows.empty(); x++)
                    if ((x < x0 || x >= x0 + 640 || y < y0 || y >= y0 + 480) && shot.at(x, y))
                        return "lit outside the picture at " + std::to_string(x) + "," + std::to_string(y);
            return rows;
        };
        EXPECT_EQ(eventually(fault, std::chrono::seconds(10)), "");
    }
    ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_EQ(s.app.wait(15000), 0);
    EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"), replay::app_file({"Mo"}));
}

// A screen reader's view through MSAA, read from another process as NVDA
// reads it: the focused object a text entry named by the question, its value
// the answer as typed (é as é), Enter moving the focus to the next question's
// entry with the earlier ones still there; the closing lines as one focused
// text. No COM library of a reader's is loaded until one asks.
TEST(Wine, ScreenReaderReadsTheForm)
{
    WineSession s(1024, 768);
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.activate());
    auto loaded = [&](const char *dll) {
        return testing_support::read_file("/proc/" + std::to_string(s.app.pid()) + "/maps").find(dll) !=
               std::string::npos;
    };
    ASSERT_NE(testing_support::read_file("/proc/" + std::to_string(s.app.pid()) + "/maps"), "");
    EXPECT_FALSE(loaded("oleacc.dll")) << "MSAA loaded with no reader";

    std::vector<std::string> env = wine_env();
    env.push_back("DISPLAY=" + s.x.display());
    std::string got;
    auto reads = [&](const std::string &want, bool all = false) {
        std::vector<std::string> argv = {WINE64, MSAA_CLIENT};
        if (all)
            argv.push_back("all");
        return eventually([&] { return (got = testing_support::run(argv, "/", env).out) == want; },
                          std::chrono::seconds(10), std::chrono::milliseconds(100));
    };
    auto entry = [](const std::string &label, const std::string &value, bool focused) {
        return "role text\nname " + label + "\nvalue " + value + "\nstate " + (focused ? "focused" : "-") + "\n";
    };
    auto label = [](const std::string &text) { return "role static\nname " + text + "\nvalue \nstate -\n"; };

    EXPECT_TRUE(reads(entry("Handle:", "", true))) << got;
    EXPECT_TRUE(loaded("oleacc.dll"));
    ASSERT_TRUE(send(s.x, {"Mo", "@eacute", "x", "@BackSpace"}));
    EXPECT_TRUE(reads(entry("Handle:", "Mo\xC3\xA9", true))) << got;
    ASSERT_TRUE(s.keys({"Return"}));
    EXPECT_TRUE(reads(entry("Real Name:", "", true))) << got;
    ASSERT_TRUE(s.type("Re"));
    EXPECT_TRUE(reads(label("Handle:") + "\n" + entry("Handle:", "Mo\xC3\xA9", false) + "\n" + label("Real Name:") +
                          "\n" + entry("Real Name:", "Re", true),
                      true))
        << got;

    ASSERT_TRUE(s.keys(std::vector<std::string>(9, "Return")));
    EXPECT_TRUE(reads("role static\nname Just upload VELK.APP to Umbra 555-0142\nand you will be considered to join "
                      "VeLK\nMorvane[VeLK]\nvalue \nstate focused\n"))
        << got;
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_EQ(s.app.wait(15000), 0);
    EXPECT_EQ(testing_support::read_file(s.dir + "/VELK.APP"),
              replay::app_file({"Mo\x82", "Re", "", "", "", "", "", "", "", ""}));
}

// What a window shows over its picture when nobody reads standard output
// (started as from Explorer) is what the reader is given, as a focused alert:
// a failure's text (a directory where VELK.APP would go), the saved line.
TEST(Wine, ScreenReaderReadsTheNotices)
{
    for (bool failure : {true, false}) {
        SCOPED_TRACE(failure ? "failure" : "saved");
        WineSession s(1024, 768, "", failure, EXPLORER);
        ASSERT_FALSE(s.win.empty()) << "no window";
        ASSERT_TRUE(s.activate());
        // Something typed, so that the failure keeps the answers and says where.
        ASSERT_TRUE(s.type("Mo"));
        ASSERT_TRUE(s.keys(std::vector<std::string>(10, "Return")));
        ASSERT_TRUE(s.keys({"space"}));
        std::vector<std::string> env = wine_env();
        env.push_back("DISPLAY=" + s.x.display());
        // The failure's message, then the system's reason.
        const std::string head = failure ? "role alert\nname Cannot create 'VELK.APP'\nVELK.APP: "
                                         : "role alert\nname Saved " + windows_path(s.dir + "/VELK.APP") + "\n";
        std::string got;
        EXPECT_TRUE(eventually(
            [&] { return (got = testing_support::run({WINE64, MSAA_CLIENT}, "/", env).out).rfind(head, 0) == 0; },
            std::chrono::seconds(10), std::chrono::milliseconds(100)))
            << got;
        // After the lines, where they are kept, the file to upload instead
        // and the key that closes.
        if (failure) {
            EXPECT_NE(got.find("\nHandle:Mo\n"), std::string::npos) << got;
            EXPECT_NE(got.find("\nAffils:\nThe answers are kept in " + rescue_windows), std::string::npos) << got;
            EXPECT_NE(got.find(" instead of VELK.APP.\nPress any key to close this window.\n"), std::string::npos) << got;
        }
        EXPECT_NE(got.find("\nvalue \nstate focused\n"), std::string::npos) << got;
        // A key takes either away.
        ASSERT_TRUE(s.keys({"space"}));
        EXPECT_EQ(s.app.wait(15000), failure ? 1 : 0);
    }
    std::filesystem::remove_all(rescue);
}

// The events a reader follows, heard through an out-of-context hook as NVDA
// hears them: the focus on each question's entry as it comes, the value
// after each key, the closing lines focused.
TEST(Wine, ScreenReaderHearsTheEvents)
{
    WineSession s(1024, 768);
    ASSERT_FALSE(s.win.empty()) << "no window";
    ASSERT_TRUE(s.activate());
    std::vector<std::string> env = wine_env();
    env.push_back("DISPLAY=" + s.x.display());
    const std::string file = s.dir + "/events.txt";
    Client hook(s.x, {WINE64, MSAA_CLIENT, "events", windows_path(file)}, env);
    ASSERT_TRUE(eventually([&] { return testing_support::read_file(file) == "hooked\n"; }, std::chrono::seconds(10)));
    // A key at a time, each once the last one's events are in: the hook
    // reads the object when it gets to the event, not when it was sent.
    struct Step {
        std::vector<std::string> keys;
        std::string heard;
    } steps[] = {
        {{"M"}, "value text Handle: = M\n"},
        {{"@eacute"}, "value text Handle: = M\xC3\xA9\n"},
        {{"@BackSpace"}, "value text Handle: = M\n"},
        {{"@Return"}, "focus text Real Name: = \n"},
        {{"@Return", "@Return", "@Return", "@Return", "@Return", "@Return", "@Return", "@Return"},
         "focus text User Ref #1: = \n"
         "focus text User Ref #2: = \n"
         "focus text User Ref #3: = \n"
         "focus text Voice Phone #: = \n"
         "focus text Name of your bbs: = \n"
         "focus text Number of your bbs: = \n"
         "focus text What can you contribute to VE: = \n"
         "focus text What are your current affils, if any: = \n"},
        {{"@Return"}, "focus static Just upload VELK.APP to Umbra 555-0142 = \n"
                      "name static Just upload VELK.APP to Umbra 555-0142 = \n"
                      "name static Just upload VELK.APP to Umbra 555-0142 = \n"
                      "name client Press any key to save VELK.APP = \n"},
    };
    std::string want = "hooked\n", got;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.heard);
        ASSERT_TRUE(send(s.x, step.keys));
        want += step.heard;
        EXPECT_TRUE(eventually([&] { return (got = testing_support::read_file(file)) == want; },
                               std::chrono::seconds(10), std::chrono::milliseconds(50)))
            << got;
    }
    ASSERT_TRUE(s.keys({"space"}));
    EXPECT_EQ(s.app.wait(15000), 0);
}
