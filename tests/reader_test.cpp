// What the screen reader hears: the whole program run in this process, its
// keys from a list, every change the reader reports written down; and the
// answer edits an output publishes.
#include "display/null.h"
#include "host/ending.h"
#include "host/start.h"
#include "machine/keyboard.h"
#include "reader/reader.h"
#include "replay_kit.h"
#include "run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

int velk_main();

namespace {

std::vector<uint16_t> keys;
size_t next_key = 0;
bool passed = false;
std::vector<std::string> heard;

void give_key()
{
    kbd::push(next_key < keys.size() ? keys[next_key++] : (uint16_t)replay::ENTER);
    passed = false;
}

// One animation pass before each key, so the banner is drawn too.
void pace()
{
    if (!passed)
        passed = true;
    else
        give_key();
}

// Each change as its text, and what screen() holds then.
void hear(reader::What what, const std::string &text)
{
    const reader::Screen &s = reader::screen();
    switch (what) {
    case reader::TITLE: heard.push_back("title " + s.title); break;
    case reader::QUESTION: heard.push_back("question " + std::to_string(s.question) + " " + s.label); break;
    case reader::ANSWER: heard.push_back("answer " + reader::utf8(s.answer)); break;
    case reader::CLOSING: heard.push_back("closing " + text); break;
    case reader::FAILURE: heard.push_back("failure " + s.failure); break;
    case reader::SAVED: heard.push_back("saved " + s.saved); break;
    }
    // The text handed over is the state's, which each line ends with.
    if (what != reader::CLOSING) {
        EXPECT_EQ(heard.back(), heard.back().substr(0, heard.back().size() - text.size()) + text);
    }
}

std::string noticed;
const ending::Shows shows = {
    [](const char *) {},
    [](const std::string &text, int) { noticed += text; },
    nullptr,
};

// The program from its start with these keys, in a scratch folder, with
// standard output no terminal so that the saved line is shown as from the
// desktop's menu.
void run(std::vector<uint16_t> k)
{
    host::start(0, nullptr);
    keys = std::move(k);
    next_key = 0;
    heard.clear();
    noticed.clear();
    reader::reset();
    reader::on_change(hear);
    null_display::set_hooks(pace, give_key);
    kbd::clear();
    testing_support::ScratchDir dir;
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    int out = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    ending::shown_by(&shows);
    int status = velk_main();
    ending::shown_by(nullptr);
    dup2(out, 1);
    close(out);
    close(null);
    reader::on_change(nullptr);
    ASSERT_EQ(chdir(here), 0);
    ASSERT_EQ(status, 0);
}

} // namespace

// The whole form: the first question and the banner, typing and Backspace,
// code page 437 as UTF-8, the next questions after Enter (an empty answer
// says nothing), the closing lines, and the saved line as the window shows it.
TEST(Reader, WhatTheProgramSays)
{
    std::vector<uint16_t> k = {'M', 'o', replay::BACKSPACE, replay::ENTER, 'J', 'o', 's', 0x82, replay::TAB, replay::ENTER};
    k.insert(k.end(), 8, replay::ENTER);
    k.push_back(' ');
    run(k);
    std::vector<std::string> want = {
        "question 0 Handle:",
        "title Velvet Eclipse Lancer Knights",
        "title Velvet Eclipse Lancer Knights Application Generator",
        "answer M", "answer Mo", "answer M",
        "question 1 Real Name:",
        "answer J", "answer Jo", "answer Jos", "answer Jos\u00e9", "answer Jos\u00e9\u25CB",
    };
    const char *labels[] = {"User Ref #1:", "User Ref #2:", "User Ref #3:", "Voice Phone #:", "Name of your bbs:",
                            "Number of your bbs:", "What can you contribute to VE:", "What are your current affils, if any:"};
    for (int q = 2; q < 10; q++)
        want.push_back("question " + std::to_string(q) + " " + labels[q - 2]);
    want.push_back("closing Just upload VELK.APP to Umbra 555-0142");
    want.push_back("closing and you will be considered to join VeLK");
    want.push_back("closing Morvane[VeLK]");
    ASSERT_FALSE(noticed.empty());
    want.push_back("saved " + noticed);
    EXPECT_EQ(heard, want);
    EXPECT_EQ(noticed.rfind("Saved /", 0), 0u) << noticed;

    const reader::Screen &s = reader::screen();
    EXPECT_EQ(s.question, 9);
    EXPECT_EQ(s.closing, "Just upload VELK.APP to Umbra 555-0142\nand you will be considered to join VeLK\nMorvane[VeLK]\n");
    EXPECT_EQ(s.serial, want.size());
}

// A full answer takes no more characters, so nothing more is said; a key
// whose character is 0 redraws the same answer and says nothing either.
TEST(Reader, OnlyChangesAreTold)
{
    std::vector<uint16_t> k(85, 'n');
    k.push_back(replay::UP);
    k.push_back(replay::BACKSPACE);
    run(k);
    std::vector<std::string> answers;
    for (const std::string &h : heard)
        if (h.rfind("answer ", 0) == 0)
            answers.push_back(h.substr(7));
    ASSERT_EQ(answers.size(), 81u);
    EXPECT_EQ(answers[79], std::string(80, 'n'));
    EXPECT_EQ(answers[80], std::string(79, 'n'));
}

TEST(Reader, Edits)
{
    struct Case {
        const char *was, *now;
        int at, removed;
        const char *inserted;
    } cases[] = {
        {"", "M", 0, 0, "M"},     {"Mo", "M", 1, 1, ""},   {"M", "", 0, 1, ""},
        {"abc", "abd", 2, 1, "d"}, {"ab", "ab", 2, 0, ""}, {"x", "xyz", 1, 0, "yz"},
    };
    for (const Case &c : cases) {
        reader::Edit e = reader::edit(c.was, c.now);
        EXPECT_EQ(e.at, c.at) << c.was << " -> " << c.now;
        EXPECT_EQ(e.removed, c.removed) << c.was << " -> " << c.now;
        EXPECT_EQ(e.inserted, c.inserted) << c.was << " -> " << c.now;
    }
}
