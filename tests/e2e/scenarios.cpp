// The scenarios every window session passes, each against what the headless
// program shows and writes for the same keys.
#include "scenarios.h"

#include "picture.h"
#include "run.h"

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>

namespace e2e {

using replay::Screen;

std::string no_leak_check()
{
    const char *asan = getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0";
}

bool SessionRun::keys(const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        if (name[0] != '#') {
            if (!s->keys({name}))
                return false;
            continue;
        }
        // Keypad digits by their Num Lock-off names, so no Shift is added.
        static const char *const pad[10] = {"KP_Insert", "KP_End",   "KP_Down", "KP_Next", "KP_Left",
                                            "KP_Begin",  "KP_Right", "KP_Home", "KP_Up",   "KP_Prior"};
        std::vector<std::string> argv = {"xdotool", "keydown", "Alt_L"};
        for (char d : name.substr(1))
            argv.insert(argv.end(), {"key", pad[d - '0']});
        argv.insert(argv.end(), {"keyup", "Alt_L"});
        if (!s->tool(argv))
            return false;
    }
    return true;
}

bool SessionRun::type(const std::string &ascii) { return s->type(ascii); }

bool SessionRun::right_alt_enter() { return s->tool({XKEY, "+Alt_R", "+Return", "-Return", "-Alt_R"}); }

std::string SessionRun::await_full_screen(const Screen &want, bool banner)
{
    return testing_support::eventually(
        [&] {
            Shot shot;
            return screenshot(s->x, "root", &shot) ? fitted_fault(shot, want, banner) : "no screenshot";
        },
        std::chrono::seconds(10));
}

std::unique_ptr<Client> hold_clipboard(Session &s, const std::string &text)
{
    testing_support::write_file(s.dir + "/clip.txt", text);
    auto owner = std::make_unique<Client>(s.x, std::vector<std::string>{"xclip", "-quiet", "-selection",
                                                                        "clipboard", "-i", s.dir + "/clip.txt"});
    std::string first = text.substr(0, 3);
    if (!testing_support::eventually(
            [&] { return s.x.run({"xclip", "-o", "-selection", "clipboard"}).out.rfind(first, 0) == 0; },
            std::chrono::seconds(5)))
        return nullptr;
    return owner;
}

namespace {

const std::string OLD = "Handle:older run\r\n";

} // namespace

// All ten answers typed, with é, Tab, Esc, Backspace, an 81st character,
// function and arrow keys, Ctrl+J and Alt with keypad digits: after each
// Enter the window shows below the banner what the headless program shows
// for the same keys; then the closing screen, a key, status 0, and the file
// holds what the keys mean, replacing an older one whole.
TEST_P(Scenario, TenAnswersAndTheClosingKeySave)
{
    std::unique_ptr<WindowRun> run = GetParam().start({.file = OLD});
    ASSERT_EQ(run->up(), "");
    // Beside the folder a killed run's save left, which the save takes away.
    std::string leftover = run->folder() + "/.VELK.APP.4194305-0.new";
    ASSERT_EQ(mkdir(leftover.c_str(), 0755), 0);
    testing_support::write_file(leftover + "/VELK.APP", "Handle:half");
    bool eacute = run->types_eacute();
    // What to type for each question, as WindowRun::keys and WindowRun::type take it
    // ("@name" a key, "#digits" Alt with the keypad, anything else text),
    // and the answer it gives.
    struct Answer {
        std::vector<std::string> input;
        std::string text;
    } answers[10] = {
        {{"Ren", eacute ? "@eacute" : "e", "e Chastain"}, eacute ? "Ren\x82" "e Chastain" : "Renee Chastain"},
        {{"a", "@Tab", "b", "@Escape", "c"}, "a\tb\x1b" "c"},
        {{"Crypt of Ixq", "@BackSpace"}, "Crypt of Ix"},
        {{std::string(40, 'x') + std::string(40, 'y') + "z"}, std::string(40, 'x') + std::string(40, 'y')},
        {{"ab", "@F1", "@Up", "@Left", "@Down", "@Right", "@F10", "cd"}, "abcd"},
        {{"one", "@ctrl+j", "two"}, "one\ntwo"},
        {{"#130", "#65", "#0", "!"}, "\x82" "A!"},
        {{}, ""},
        {{"555-0100"}, "555-0100"},
        {{"Fonts, art & code!"}, "Fonts, art & code!"},
    };
    replay::Script script;
    std::vector<std::string> texts;
    for (int q = 0; q < 10; q++) {
        texts.push_back(answers[q].text);
        script.type(answers[q].text).key(replay::ENTER).dump("q" + std::to_string(q + 1));
    }
    script.key(' ');
    replay::Replay want = replay::run(script);
    ASSERT_EQ(want.status, 0);
    ASSERT_EQ(want.app, replay::app_file(texts));

    for (int q = 0; q < 10; q++) {
        SCOPED_TRACE("question " + std::to_string(q + 1));
        for (const std::string &in : answers[q].input)
            ASSERT_TRUE(in[0] == '@' ? run->keys({in.substr(1)}) : in[0] == '#' ? run->keys({in}) : run->type(in));
        ASSERT_TRUE(run->keys({"Return"}));
        EXPECT_EQ(run->await_window(want.screen("q" + std::to_string(q + 1)), q < 9), "");
    }
    ASSERT_TRUE(run->keys({"space"}));
    EXPECT_EQ(run->saved(), 0);
    EXPECT_EQ(run->file(), want.app);
    EXPECT_EQ(run->out(), "");
    EXPECT_EQ(run->err(), run->saved_line());
    struct stat st;
    EXPECT_NE(stat(leftover.c_str(), &st), 0) << "the killed run's folder is still there";
}

// The window closed mid-form: status 1, the older file untouched, and the
// answers typed so far, the one being typed included, in a rescue file that
// stderr names, with VELK-1.APP beside it ready to upload.
TEST_P(Scenario, ClosedMidFormKeepsARescue)
{
    std::unique_ptr<WindowRun> run = GetParam().start({.file = OLD});
    ASSERT_EQ(run->up(), "");
    ASSERT_TRUE(run->type("Mo"));
    ASSERT_TRUE(run->keys({"Return"}));
    ASSERT_TRUE(run->type("Re"));
    Screen mid = replay::run(replay::Script().type("Mo").key(replay::ENTER).type("Re").dump("mid")).screen("mid");
    ASSERT_EQ(run->await_window(mid, true), "");
    ASSERT_TRUE(run->close());
    EXPECT_EQ(run->wait(15000), 1);
    EXPECT_EQ(run->file(), OLD);
    EXPECT_EQ(run->out(), "");
    EXPECT_EQ(run->err(), run->kept_line(1));
    EXPECT_EQ(testing_support::read_file(run->rescue_folder() + "/answers-1.txt"), replay::console_lines({"Mo", "Re"}));
    EXPECT_EQ(testing_support::read_file(run->rescue_folder() + "/VELK-1.APP"), replay::app_file({"Mo", "Re"}));
}

// The window closed on the closing screen saves as the closing key would:
// status 0 at once, the file, stderr naming it.
TEST_P(Scenario, ClosedOnTheClosingScreenSaves)
{
    std::unique_ptr<WindowRun> run = GetParam().start({.file = OLD});
    ASSERT_EQ(run->up(), "");
    ASSERT_TRUE(run->type("Mo"));
    ASSERT_TRUE(run->keys(std::vector<std::string>(10, "Return")));
    Screen closing = replay::run(replay::Script().type("Mo").enters(10).dump("closing")).screen("closing");
    ASSERT_EQ(run->await_window(closing, false), "");
    EXPECT_EQ(run->wait(0), -1);
    ASSERT_TRUE(run->close());
    EXPECT_EQ(run->wait(15000), 0);
    EXPECT_EQ(run->file(), replay::app_file({"Mo"}));
    EXPECT_EQ(run->out(), "");
    EXPECT_EQ(run->err(), run->saved_line());
}

// Alt+Enter to full screen and back: the whole picture fitted to the
// screen, typing going on there, back in the window at 1x with right Alt
// alone; on the closing screen, which changes no more, the switch alone
// repaints it either way, in full screen with the line that asks for the key
// its missing title bar would. The program never sees an Enter.
TEST_P(Scenario, FullScreenAndBack)
{
    replay::Script script;
    script.type("Mo").dump("mo").type("rv").dump("morv").enters(10).dump("closing").key(' ');
    replay::Replay want = replay::run(script);
    ASSERT_EQ(want.status, 0);
    std::unique_ptr<WindowRun> run = GetParam().start({});
    ASSERT_EQ(run->up(), "");
    ASSERT_TRUE(run->type("Mo"));
    ASSERT_EQ(run->await_window(want.screen("mo"), true), "");
    ASSERT_TRUE(run->keys({"alt+Return"}));
    EXPECT_EQ(run->await_full_screen(want.screen("mo"), true), "") << "full screen";
    // Keys come in order: this echo shows the switch has been handled.
    ASSERT_TRUE(run->type("rv"));
    EXPECT_EQ(run->await_full_screen(want.screen("morv"), true), "") << "typed in full screen";
    ASSERT_TRUE(run->right_alt_enter());
    EXPECT_EQ(run->await_window(want.screen("morv"), true), "") << "back in the window";
    ASSERT_TRUE(run->keys(std::vector<std::string>(10, "Return")));
    EXPECT_EQ(run->await_window(want.screen("closing"), false), "") << "closing screen";
    // With no title bar there, the closing screen asks for its key in the picture.
    ASSERT_TRUE(run->keys({"alt+Return"}));
    EXPECT_EQ(run->await_full_screen(with_console(want.screen("closing"), "Press any key to save VELK.APP"), false), "")
        << "closing screen, full screen";
    ASSERT_TRUE(run->keys({"alt+Return"}));
    EXPECT_EQ(run->await_window(want.screen("closing"), false), "") << "closing screen, back";
    ASSERT_TRUE(run->keys({"space"}));
    EXPECT_EQ(run->saved(), 0);
    EXPECT_EQ(run->file(), want.app);
    EXPECT_EQ(run->out(), "");
}

// Each paste key the system has types the clipboard's first line into the
// answer, in code page 437 (the snowman dropped), as typing would; none
// stores a code of its own (Ctrl+V was 22).
TEST_P(Scenario, PasteTypesTheClipboardsFirstLine)
{
    std::unique_ptr<WindowRun> run = GetParam().start({.clipboard = "Jos\xC3\xA9 \xE2\x98\x83Ruiz\nsecond line"});
    ASSERT_EQ(run->up(), "");
    std::vector<std::string> answers;
    for (const std::string &key : run->paste_keys()) {
        ASSERT_TRUE(run->keys({key}));
        ASSERT_TRUE(run->type("!"));
        ASSERT_TRUE(run->keys({"Return"}));
        answers.push_back("Jos\x82 Ruiz!");
    }
    answers.resize(10);
    ASSERT_TRUE(run->keys(std::vector<std::string>(10 - run->paste_keys().size(), "Return")));
    replay::Script script;
    for (const std::string &a : answers)
        script.type(a).key(replay::ENTER);
    script.dump("closing").key(' ');
    replay::Replay want = replay::run(script);
    // The closing key only once the closing screen is up.
    ASSERT_EQ(run->await_window(want.screen("closing"), false), "");
    ASSERT_TRUE(run->keys({"space"}));
    EXPECT_EQ(run->saved(), 0);
    EXPECT_EQ(run->file(), replay::app_file(answers));
}

} // namespace e2e
