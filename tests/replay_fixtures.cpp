// Writes the golden replay's fixtures afresh from golden.script in the given
// directory: each question's band of the final question screen (qNN.idx),
// the banner there (banner.idx), VELK.APP (golden.app), and a PNG beside each
// crop for a person to look at (the crop alone, in its place on the screen),
// plus final.png, the whole screen, and the closing screen's text
// (closing.idx); and the font's own shapes, drawn by the kernel here: every
// glyph at size 1 (glyphs.idx) and the title at size 4 (title.idx).
#include "replay_kit.h"
#include "run.h"

#include "headless/dump.h"

#include <cstdio>

using namespace replay;

namespace {

bool save(const std::string &dir, const std::string &name, const Crop &c)
{
    Screen alone;
    paste(alone, c);
    return write_crop(dir + "/" + name + ".idx", c) && dump_png(dir + "/" + name + ".png", alone.px.data());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FIXTURE_DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    Script s;
    s.text = testing_support::read_file(dir + "/golden.script");
    if (s.text.empty()) {
        std::fprintf(stderr, "no %s/golden.script\n", dir.c_str());
        return 1;
    }
    Replay r = run(s);
    if (r.status != 0 || !r.has_dump("final") || !r.app_written) {
        std::fprintf(stderr, "golden replay failed (status %d): %s\n", r.status, r.err.c_str());
        return 1;
    }
    graphics_up();
    Screen final_screen;
    if (!read_idx(r.dir + "/final.idx", final_screen.px.data()))
        return 1;

    bool ok = save(dir, "banner", crop(final_screen, 0, 0, W, 101));
    for (int q = 0; q < 10; q++) {
        const Question &k = questions[q];
        char name[8];
        std::snprintf(name, sizeof name, "q%02d", q + 1);
        ok = ok && save(dir, name, crop(final_screen, 0, k.y, W, k.iny + 25 - k.y));
    }
    ok = ok && dump_png(dir + "/final.png", final_screen.px.data());
    Screen closing;
    ok = ok && r.has_dump("closing") && read_idx(r.dir + "/closing.idx", closing.px.data()) &&
         save(dir, "closing", crop(closing, 0, 0, W, CLOSING_ROWS));
    ok = ok && save(dir, "glyphs", crop(glyph_sheet(), 0, 0, W, H)) && save(dir, "title", crop(title(), 0, 0, W, 101));
    testing_support::write_file(dir + "/golden.app", r.app);
    if (!ok) {
        std::fprintf(stderr, "cannot write the fixtures in %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
