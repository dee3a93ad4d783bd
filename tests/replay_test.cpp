// Replays of the headless program: the banner's noise against a model of the
// generator, the line editor key by key against a model of its rules, and the
// Backspace erase against a replay that never typed the removed character.
#include <gtest/gtest.h>

#include "replay_kit.h"


using namespace replay;

namespace {

std::vector<uint16_t> chars(const std::string &bytes)
{
    std::vector<uint16_t> k;
    for (unsigned char c : bytes)
        k.push_back(c);
    return k;
}

std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rest of a session once the keys of interest are in: every question
// left ended with Enter, then the closing key.
void finish(Script &s, int questions_left) { s.enters(questions_left).key(ENTER); }

bool blank_below_banner(const Screen &s)
{
    for (int i = 101 * W; i < W * H; i++)
        if (s.px[i])
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- the noise

TEST(Noise, BannerFollowsTheGeneratorPassForPass)
{
    const int N = 40;
    Script s;
    s.dump("p0");
    for (int i = 1; i <= N; i++)
        s.pass(1).dump("p" + std::to_string(i));
    finish(s, 10);
    Replay r = run(s);
    ASSERT_EQ(r.status, 0) << r.err;

    // Nothing is drawn in the banner before the first pass: frame only.
    EXPECT_EQ(diff(r.screen("p0"), expected(0, 1, {})), "");
    for (int i = 1; i <= N; i++)
        EXPECT_EQ(diff(r.screen("p" + std::to_string(i)), expected(i, 1, {})), "") << "after pass " << i;

    const int known[4][3] = {{347, 31, 7}, {451, 57, 7}, {316, 16, 8}, {407, 5, 8}};
    for (int i = 0; i < 4; i++) {
        Screen before = r.screen("p" + std::to_string(i)), after = r.screen("p" + std::to_string(i + 1));
        EXPECT_EQ(after.at(known[i][0], known[i][1]), known[i][2]) << "pass " << i + 1;
        EXPECT_NE(before.at(known[i][0], known[i][1]), known[i][2]) << "pass " << i + 1;
    }
}

TEST(Noise, LongWaitSpecklesTheFrameAsTheModelSays)
{
    const long n = 30000;
    Script s;
    s.pass(n).dump("long");
    finish(s, 10);
    Replay r = run(s);
    ASSERT_EQ(r.status, 0) << r.err;
    Screen got = r.screen("long");
    EXPECT_EQ(diff(got, expected(n, 1, {})), "");
    long red = 0;
    for (int x = 1; x <= 639; x++)
        red += (got.at(x, 1) == 4) + (got.at(x, 100) == 4);
    EXPECT_LT(red, 2 * 639) << "the noise reaches the frame";
    EXPECT_GT(red, 0);
}

// Unpaced for millions of passes, as a benchmark runs it: every pixel is
// still the generator's, the title still whole on top.
TEST(Noise, ThreeMillionPassesAreTheGeneratorsSequence)
{
    const long n = 3000000;
    Script s;
    s.pass(n).dump("long");
    finish(s, 10);
    Replay r = run(s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(diff(r.screen("long"), expected(n, 1, {})), "");
}

// The generator's state carries on from one key wait to the next, across
// keys and questions, and a wait that finds its key waiting draws nothing.
TEST(Noise, StateCarriesOnAcrossWaits)
{
    struct Wait { long passes; uint16_t key; };
    const std::vector<Wait> waits = {
        {5, 'a'}, {0, 'b'}, {17, 'c'}, {3, ENTER},   // question 1
        {0, 'x'}, {250, BACKSPACE}, {1, ENTER},      // question 2
        {0, ENTER},                                  // question 3, at once
        {64, 'Q'}, {0, 'R'}, {0, ENTER},             // question 4
    };
    Script s;
    for (size_t i = 0; i < waits.size(); i++)
        s.pass(waits[i].passes).key(waits[i].key).dump("w" + std::to_string(i));
    finish(s, 6);
    Replay r = run(s);
    ASSERT_EQ(r.status, 0) << r.err;

    long passes = 0;
    int q = 0;
    std::vector<std::string> answers(1);
    for (size_t i = 0; i < waits.size(); i++) {
        passes += waits[i].passes;
        if (edit(answers[q], waits[i].key)) {
            q++;
            answers.emplace_back();
        }
        EXPECT_EQ(diff(r.screen("w" + std::to_string(i)), expected(passes, q + 1, answers)), "")
            << "after wait " << i << " (" << passes << " passes)";
    }
}

TEST(Noise, KeysAlreadyWaitingRunNoPass)
{
    // Typed before the first wait: not a pass, so no title and no noise.
    Script s;
    s.type("abc").dump("none").pass(1).dump("one");
    // Queued all at once after more passes: taken one after another, across
    // the end of the question, with no pass between them.
    s.pass(6).ahead({'d', ENTER, 'e', 'f'}).dump("ahead").pass(1).dump("next");
    finish(s, 9);
    Replay r = run(s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(diff(r.screen("none"), expected(0, 1, {"abc"})), "");
    Screen one = r.screen("one");
    EXPECT_EQ(one.at(347, 31), 7) << "the first pass draws the generator's first pixel";
    EXPECT_EQ(diff(one, expected(1, 1, {"abc"})), "");
    EXPECT_EQ(diff(r.screen("ahead"), expected(7, 2, {"abcd", "ef"})), "");
    EXPECT_EQ(diff(r.screen("next"), expected(8, 2, {"abcd", "ef"})), "");
    EXPECT_EQ(r.app, app_file({"abcd", "ef"}));
}

// ---------------------------------------------------------------- the editor

namespace {

struct Wait {
    uint16_t key;
    long passes = 0;
};

struct EditorCase {
    const char *name;
    int question;              // 0-based, where the keys start
    std::vector<Wait> waits;   // ends with the key that ends the last answer typed
    std::vector<std::string> stored; // answers from that question on
};

std::vector<Wait> keys(const std::vector<uint16_t> &codes, long passes = 0)
{
    std::vector<Wait> w;
    for (uint16_t c : codes)
        w.push_back({c, passes});
    return w;
}

std::string repeat(char c, int n) { return std::string(n, c); }

const std::vector<EditorCase> editor_cases = {
    {"EmptyAnswer", 0, keys({ENTER}), {""}},
    {"EmptyAnswerAfterPasses", 3, keys({ENTER}, 9), {""}},
    {"PlainText", 1, keys(chars("Bo Ek") + std::vector<uint16_t>{ENTER}), {"Bo Ek"}},
    {"EightyThenTheRestIgnored", 8, keys(chars(repeat('i', 80) + "WM") + std::vector<uint16_t>{ENTER}),
     {repeat('i', 80)}},
    {"EightyAtTheRightEdgeStoredWhole", 0, keys(chars(repeat('W', 81)) + std::vector<uint16_t>{ENTER}),
     {repeat('W', 80)}},
    {"BackspaceAfterTheCapMakesRoom", 8,
     keys(chars(repeat('l', 81)) + std::vector<uint16_t>{BACKSPACE, 'Z', 'Y', ENTER}), {repeat('l', 79) + "Z"}},
    {"ControlCodesStored", 2, keys({'a', CTRL_C, 'b', TAB, 'c', CTRL_J, 'd', ESC, 'e', ENTER}),
     {"a\x03" "b\tc\nd\x1b" "e"}},
    {"CtrlHActsAsBackspace", 3, keys({'a', 'b', 'c', CTRL_H, 'd', ENTER}), {"abd"}},
    {"CtrlMEndsTheAnswer", 4, keys({'a', 'b', CTRL_M, 'c', ENTER}), {"ab", "c"}},
    {"CodeZeroKeysAppendNothing", 5,
     keys({'5', UP, '5', DOWN, LEFT, '5', RIGHT, HOME, F1, '-', F10, CTRL_BREAK, '0', ENTER}), {"555-0"}},
    {"OnlyCodeZeroKeys", 0, keys({CTRL_BREAK, F1, UP, ENTER}), {""}},
    {"CodesAbove127Stored", 6, keys({'C', 'a', 'f', 130, ' ', 0x81, 164, 156, 171, 219, 225, 254, ENTER}),
     {"Caf\x82 \x81\xa4\x9c\xab\xdb\xe1\xfe"}},
    {"CodesWithoutGlyphsStillCount", 8,
     keys(std::vector<uint16_t>(79, 1) + std::vector<uint16_t>{255, 'W', BACKSPACE, 'x', ENTER}),
     {std::string(79, '\x01') + "x"}},
    {"BackspaceOnEmpty", 7, keys({BACKSPACE, BACKSPACE, CTRL_H, ENTER}), {""}},
    {"BackspaceEverything", 8, keys({'a', 'b', BACKSPACE, BACKSPACE, BACKSPACE, 'c', ENTER}), {"c"}},
    {"BackspaceOverControlCode", 1, keys({'a', CTRL_C, BACKSPACE, 'b', ENTER}), {"ab"}},
    {"KeysWithPassesBetween", 2, keys(chars("Kq") + std::vector<uint16_t>{BACKSPACE, 'x', ENTER}, 7), {"Kx"}},
    {"TypedAheadNoPassBetween", 0,
     {{'N', 12}, {'y', 0}, {'x', 0}, {BACKSPACE, 0}, {'x', 0}, {ENTER, 0}, {'z', 0}, {ENTER, 3}}, {"Nyx", "z"}},
};

void PrintTo(const EditorCase &c, std::ostream *o) { *o << c.name; }

class Editor : public ::testing::TestWithParam<EditorCase> {};

} // namespace

// Every key's echo is checked against the editor's rules, and what is stored
// against the case's own answer.
TEST_P(Editor, EchoAfterEveryKeyAndStoredAnswer)
{
    const EditorCase &c = GetParam();
    Script s;
    s.enters(c.question).dump("k0");
    for (size_t i = 0; i < c.waits.size(); i++)
        s.pass(c.waits[i].passes).key(c.waits[i].key).dump("k" + std::to_string(i + 1));
    int q = c.question + (int)c.stored.size();
    ASSERT_LE(q, 9) << "the case must end on a question screen";
    finish(s, 10 - q);
    Replay r = run(s);
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> answers(c.question + 1);
    long passes = 0;
    int at = c.question;
    EXPECT_EQ(diff(r.screen("k0"), expected(0, at + 1, answers)), "");
    for (size_t i = 0; i < c.waits.size(); i++) {
        passes += c.waits[i].passes;
        if (edit(answers[at], c.waits[i].key)) {
            at++;
            answers.emplace_back();
        }
        EXPECT_EQ(diff(r.screen("k" + std::to_string(i + 1)), expected(passes, at + 1, answers)), "")
            << "after key " << i + 1 << " (0x" << std::hex << c.waits[i].key << ")";
    }
    std::vector<std::string> want(c.question);
    want.insert(want.end(), c.stored.begin(), c.stored.end());
    EXPECT_EQ(r.app, app_file(want));
}

INSTANTIATE_TEST_SUITE_P(Replay, Editor, ::testing::ValuesIn(editor_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Codes 128 to 254 each draw a glyph of their own and are stored as typed.
TEST(EditorGlyphs, EveryHighCodeStoredAndDrawn)
{
    std::vector<std::string> answers(10);
    for (int c = 128; c <= 254; c++)
        answers[(c - 128) / 13] += (char)c;
    Script s;
    for (int q = 0; q < 10; q++) {
        s.type(answers[q]);
        if (q < 9)
            s.key(ENTER);
    }
    s.dump("all");
    finish(s, 1);
    Replay r = run(s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(diff(r.screen("all"), expected(0, 10, answers)), "");
    EXPECT_EQ(r.app, app_file(answers));
    for (int c = 128; c <= 254; c++) {
        Screen g;
        text(g, 1, 350, 1, 15, std::string(1, (char)c));
        EXPECT_FALSE(blank_below_banner(g)) << "code " << c << " draws nothing";
    }
}

// ---------------------------------------------------------------- Backspace

namespace {

struct EraseCase {
    std::string name;
    int question;
    std::string typed;  // then Backspace `erased` times
    int erased;
    long passes;        // before the first Backspace: the title style is then in effect
};

std::vector<EraseCase> erase_cases()
{
    std::vector<EraseCase> v;
    v.push_back({"AllThreeGone", 0, "WWW", 3, 4});
    v.push_back({"MoreBackspacesThanCharacters", 8, "WW", 4, 2});
    v.push_back({"TallGlyphsUnderALabel", 8, "|\xdb\xb3\xc5\xba", 1, 3});
    v.push_back({"TallGlyphsUnderTheLastLabel", 9, "\xdb\xdb\xc5\xb3j", 2, 0});
    v.push_back({"TallGlyphsBesideALabel", 6, "\xdb\xb3|\xc5", 1, 5});
    v.push_back({"AccentsAndDescenders", 1, "\x90gjy\x82", 1, 1});
    v.push_back({"PastTheRightEdge", 0, std::string(80, 'W'), 1, 2});
    v.push_back({"LongAnswerAtTheMargin", 9, std::string(60, 'm'), 1, 2});
    return v;
}

void PrintTo(const EraseCase &c, std::ostream *o) { *o << c.name; }

class EraseMend : public ::testing::TestWithParam<EraseCase> {};

// Earlier answers on screen, so that damage to them shows.
const char *const earlier[10] = {"Kq", "Jo Py", "Bg|", "Wy", "Q_j", "555", "Hy]", "(0)", "Tjq,", "x"};

Script session(const EraseCase &c, const std::string &typed, int backspaces)
{
    Script s;
    for (int q = 0; q < c.question; q++)
        s.type(earlier[q]).key(ENTER);
    s.pass(3).type(typed).pass(c.passes);
    for (int i = 0; i < backspaces; i++)
        s.key(BACKSPACE);
    s.dump("mended").key(ENTER).dump("next");
    finish(s, 9 - c.question);
    return s;
}

} // namespace

// Backspace leaves exactly the screen of a session that never typed the
// removed characters: same banner, labels, earlier answers and echo; then the
// same next label (field style in effect) and the same file.
TEST_P(EraseMend, LeavesWhatTheShorterAnswerLeaves)
{
    const EraseCase &c = GetParam();
    std::string left = c.typed.substr(0, c.typed.size() - std::min<size_t>(c.erased, c.typed.size()));
    Replay mended = run(session(c, c.typed, c.erased)), plain = run(session(c, left, 0));
    ASSERT_EQ(mended.status, 0) << mended.err;
    ASSERT_EQ(plain.status, 0) << plain.err;

    EXPECT_EQ(diff(mended.screen("mended"), plain.screen("mended")), "");
    EXPECT_EQ(diff(mended.screen("next"), plain.screen("next")), "");
    EXPECT_EQ(mended.app, plain.app);

    // And both are what the question phase should show at that point.
    std::vector<std::string> answers(earlier, earlier + c.question);
    answers.push_back(left);
    EXPECT_EQ(diff(mended.screen("mended"), expected(3 + c.passes, c.question + 1, answers)), "");
    if (c.question < 9) {
        EXPECT_EQ(diff(mended.screen("next"), expected(3 + c.passes, c.question + 2, answers)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Replay, EraseMend, ::testing::ValuesIn(erase_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// At every question, with the key waiting and after passes (the title style
// then in effect): "WWW" and one Backspace leave what typing "WW" leaves.
TEST(EraseMendAtEveryQuestion, LeavesWhatTheShorterAnswerLeaves)
{
    for (long p : {0L, 6L}) {
        SCOPED_TRACE(p ? "after passes" : "key waiting");
        auto session = [&](const std::string &typed, int backspaces) {
            Script s;
            for (int q = 0; q < 10; q++) {
                s.pass(3).type(typed).pass(p);
                for (int i = 0; i < backspaces; i++)
                    s.key(BACKSPACE);
                s.dump("mended" + std::to_string(q)).key(ENTER).dump("next" + std::to_string(q));
            }
            s.key(ENTER);
            return s;
        };
        Replay mended = run(session("WWW", 1)), plain = run(session("WW", 0));
        ASSERT_EQ(mended.status, 0) << mended.err;
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(mended.app, plain.app);
        std::vector<std::string> answers;
        for (int q = 0; q < 10; q++) {
            SCOPED_TRACE("question " + std::to_string(q + 1));
            std::string m = "mended" + std::to_string(q), n = "next" + std::to_string(q);
            EXPECT_EQ(diff(mended.screen(m), plain.screen(m)), "");
            EXPECT_EQ(diff(mended.screen(n), plain.screen(n)), "");
            answers.push_back("WW");
            EXPECT_EQ(diff(mended.screen(m), expected((3 + p) * (q + 1), q + 1, answers)), "");
            if (q < 9) {
                EXPECT_EQ(diff(mended.screen(n), expected((3 + p) * (q + 1), q + 2, answers)), "");
            }
        }
    }
}
