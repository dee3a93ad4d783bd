// What the platform assumes of the program (program/program.h), held
// against the program itself run headless: its editor, its file, its
// console lines, its text sizes and its title. A change to SOURCE/ that the
// unit does not follow fails here.
#include "program/program.h"
#include "replay_kit.h"
#include "run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keys that exercise every rule of the editor, a different answer for each
// question so that the file's order shows: Backspace mid-answer and on an
// empty one, more than 80 characters, control codes, Ctrl+J's newline, a
// key whose character is 0, DEL and code page 437 bytes.
std::vector<uint16_t> keys()
{
    std::vector<uint16_t> k;
    auto type = [&](const std::string &s) {
        for (unsigned char c : s)
            k.push_back(c);
    };
    const std::string answers[10] = {"Ax", "", "\x01\x1F ok", "x", "ref3", "555", "\x7F" "bbs", "", "skill", "end"};
    for (int q = 0; q < 10; q++) {
        type(answers[q]);
        if (q == 0)
            k.insert(k.end(), {replay::BACKSPACE, 'y'});
        if (q == 1) {
            k.push_back(replay::BACKSPACE);
            type(std::string(85, 'n'));
        }
        if (q == 3)
            k.insert(k.end(), {replay::CTRL_J, 'z'});
        if (q == 7)
            k.insert(k.end(), {'p', replay::UP, 'q', 0x82, 0xE1});
        k.push_back(replay::ENTER);
    }
    return k;
}

program::Typing typed()
{
    program::Typing t;
    for (uint16_t c : keys())
        t.take(c & 0xFF);
    return t;
}

replay::Script script()
{
    replay::Script s;
    for (uint16_t c : keys())
        s.key(c);
    return s;
}

} // namespace

// The editor's rules and the file's lines: the bytes the program writes are
// the unit's for the answers the unit follows from the same keys, and the
// unit reads them back to those answers.
TEST(Program, FileFromTheKeysTaken)
{
    program::Typing t = typed();
    ASSERT_EQ(t.done, 10);
    EXPECT_STREQ(t.answers[0], "Ay");
    EXPECT_EQ(std::string(t.answers[1]), std::string(80, 'n'));
    EXPECT_STREQ(t.answers[7], "pq\x82\xE1");

    replay::Replay r = replay::run(script().key(' '));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.app, program::file_bytes(t));
    // Read back, the file gives the answers again, line by line.
    program::FileRead back;
    ASSERT_TRUE(program::read_file_bytes(r.app, &back)) << back.line << ": " << back.fault;
    for (int i = 0; i < program::ANSWERS; i++)
        EXPECT_EQ(back.answers[i], t.answers[program::FILE_LINES[i].answer]);
}

// The messages and lines the program prints when its file fails are the
// unit's, which the platform prints for a save it refuses and a rescue file
// keeps for a run that ends before the save.
TEST(Program, LinesAsTheProgramPrintsThem)
{
    testing_support::ScratchDir dir;
    ASSERT_EQ(mkdir((dir + "/VELK.APP").c_str(), 0755), 0);
    testing_support::Run r = testing_support::run_headless(script().key(' ').text, dir);
    EXPECT_EQ(r.status, 1);
    // Code page 437 on the console in UTF-8: é and ß.
    std::string want = program::lines(typed());
    std::string utf8;
    for (char c : want)
        utf8 += c == '\x82' ? "\xC3\xA9" : c == '\xE1' ? "\xC3\x9F" : std::string(1, c);
    EXPECT_EQ(r.out, std::string(program::CANNOT_CREATE) + "\n" + utf8);

    // A file that takes nothing.
    testing_support::ScratchDir full;
    ASSERT_EQ(symlink("/dev/full", (full + "/VELK.APP").c_str()), 0);
    r = testing_support::run_headless(script().key(' ').text, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(program::CANNOT_WRITE) + "\n" + utf8);
}

// The text sizes the screen reader tells the screens apart by, and the
// title the windows take: the program's first screen is the frame, one
// noise pixel, the title at TITLE_SIZE (whose first line is TITLE) and the
// first label at FORM_SIZE; its closing screen is at CLOSING_SIZE.
TEST(Program, SizesAndTitle)
{
    replay::Script s;
    s.pass(1).dump("first").enters(10).dump("closing");
    replay::Replay r = replay::run(s);

    replay::Screen first;
    replay::frame(first);
    replay::Noise noise;
    replay::Noise::Pixel p = noise.pass();
    first.at(p.x, p.y) = (uint8_t)p.colour;
    replay::text(first, 115, 15, program::TITLE_SIZE, 8, program::TITLE);
    replay::text(first, 150, 45, program::TITLE_SIZE, 8, "Application Generator");
    replay::text(first, 1, 125, program::FORM_SIZE, 15, "Handle:");
    EXPECT_EQ(replay::diff(r.screen("first"), first), "");

    replay::Screen closing;
    replay::text(closing, 1, 1, program::CLOSING_SIZE, 15, "Just upload VELK.APP to Umbra 555-0142");
    replay::text(closing, 1, 25, program::CLOSING_SIZE, 15, "and you will be considered to join VeLK");
    replay::text(closing, 1, 75, program::CLOSING_SIZE, 15, "Morvane[VeLK]");
    EXPECT_EQ(replay::diff(r.screen("closing"), closing), "");
}
