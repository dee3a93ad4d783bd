// The golden replay: a fixed session of ten typed answers (golden.script),
// its screen after every answer and its final question screen against the
// colour-index images stored beside it. The banner of the screens between is
// the noise model's, already checked pass for pass elsewhere; the final one is
// stored whole. The closing screen is stored too, and the font's shapes: the
// replays draw what they expect with the same font as the program, so only a
// stored picture catches a glyph drawn wrong.
#include <gtest/gtest.h>

#include "replay_kit.h"
#include "run.h"

#include <map>
#include <sstream>

using namespace replay;

namespace {

const std::string fixtures = VELK_FIXTURES;

Crop load(const std::string &name)
{
    Crop c;
    EXPECT_TRUE(read_crop(fixtures + "/" + name, &c)) << "missing or bad fixture " << name
                                                    << " (tests/fixtures/regen.sh writes them)";
    return c;
}

// Passes run before each dump of a script.
std::map<std::string, long> passes_at_dumps(const std::string &script)
{
    std::map<std::string, long> at;
    std::istringstream in(script);
    std::string line;
    long n = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string cmd, arg;
        ls >> cmd >> arg;
        if (cmd == "pass")
            n += std::stol(arg);
        else if (cmd == "dump")
            at[arg] = n;
    }
    return at;
}

// A question's band on screen: rows 1 to 8 are one line with the label left
// of the answer, rows 9 and 10 two lines with the answer below the label.
struct Band { int x, y, w, h; };
Band band(int q) { return {0, questions[q].y, W, questions[q].iny + 25 - questions[q].y}; }
Band label_part(int q)
{
    const Question &k = questions[q];
    return k.iny == k.y ? Band{0, k.y, k.inx, 25} : Band{0, k.y, W, 25};
}

void paste_part(Screen &s, const Crop &c, Band b)
{
    for (int y = b.y; y < b.y + b.h; y++)
        for (int x = b.x; x < b.x + b.w; x++)
            s.at(x, y) = c.px[(y - c.y) * c.w + (x - c.x)];
}

} // namespace

TEST(Golden, ScreenAfterEveryAnswerAndTheFinalScreen)
{
    std::string script = testing_support::read_file(fixtures + "/golden.script");
    ASSERT_FALSE(script.empty());
    Script s;
    s.text = script;
    Replay r = run(s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.app, testing_support::read_file(fixtures + "/golden.app"));

    std::vector<Crop> bands;
    for (int q = 0; q < 10; q++) {
        char name[16];
        std::snprintf(name, sizeof name, "q%02d.idx", q + 1);
        bands.push_back(load(name));
        ASSERT_EQ(bands[q].y, band(q).y) << name;
        ASSERT_EQ(bands[q].h, band(q).h) << name;
    }
    std::map<std::string, long> at = passes_at_dumps(script);

    for (int k = 1; k <= 9; k++) {
        char name[8];
        std::snprintf(name, sizeof name, "a%02d", k);
        ASSERT_TRUE(at.count(name)) << name;
        Screen want;
        banner(want, at[name]);
        for (int q = 0; q < k; q++)
            paste(want, bands[q]);
        paste_part(want, bands[k], label_part(k));
        EXPECT_EQ(diff(r.screen(name), want), "") << "after answer " << k;
    }

    Screen want;
    paste(want, load("banner.idx"));
    for (const Crop &b : bands)
        paste(want, b);
    Screen got = r.screen("final");
    EXPECT_EQ(diff(got, want), "") << "final question screen";
    Screen model;
    banner(model, at["final"]);
    EXPECT_EQ(diff(got, model, 0, 0, W - 1, 100), "") << "the stored banner against the noise model";

    // The closing screen: its stored text, black below.
    Screen closing;
    Crop text = load("closing.idx");
    EXPECT_EQ(text.h, CLOSING_ROWS);
    paste(closing, text);
    EXPECT_EQ(diff(r.screen("closing"), closing), "") << "closing screen";
}

// Every glyph at size 1 and the title at size 4, as the kernel draws them,
// against their stored pictures.
TEST(Golden, GlyphsAndTitle)
{
    Screen glyphs, title_alone;
    paste(glyphs, load("glyphs.idx"));
    paste(title_alone, load("title.idx"));
    EXPECT_EQ(diff(glyph_sheet(), glyphs), "") << "glyphs at size 1";
    EXPECT_EQ(diff(title(), title_alone), "") << "the title at size 4";
}
