#include "picture.h"

#include <chrono>
#include <thread>

namespace e2e {

using replay::Screen;

std::string rows_diff(const std::vector<uint8_t> &got, const Screen &want, int y0, int y1)
{
    Screen g;
    g.px = got;
    return replay::diff(g, want, 0, y0, replay::W - 1, y1);
}

std::string await_rows(const Xvfb &x, const std::string &win, int scale, const Screen &want, int y0, int y1, int ms)
{
    std::string last = "no screenshot";
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        Shot shot;
        if (screenshot(x, win, &shot)) {
            last = rows_diff(to_indices(shot, scale), want, y0, y1);
            if (last.empty())
                return last;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return last;
}

// The model is run forward one pass at a time, keeping the count of
// differing pixels up to date.
long banner_passes(const std::vector<uint8_t> &got, long max_passes)
{
    Screen model;
    replay::banner(model, 0);
    const Screen &title = replay::title();
    auto differing = [&] {
        long bad = 0;
        for (int y = 0; y <= BANNER_BOTTOM; y++)
            for (int x = 0; x < replay::W; x++)
                bad += got[y * replay::W + x] != model.at(x, y);
        return bad;
    };
    if (differing() == 0)
        return 0; // before the first pass: the frame alone
    // From the first pass on the title is drawn over every noise pixel.
    for (int i = 0; i < replay::W * (BANNER_BOTTOM + 1); i++)
        if (title.px[i])
            model.px[i] = title.px[i];
    long bad = differing();
    replay::Noise noise;
    for (long n = 0;; n++) {
        if (bad == 0 && n > 0)
            return n;
        if (n == max_passes)
            return -1;
        replay::Noise::Pixel p = noise.pass();
        if (p.x >= replay::W || title.at(p.x, p.y) == 8)
            continue; // off screen, or under the title, which is drawn over it
        size_t i = p.y * replay::W + p.x;
        bad -= got[i] != model.px[i];
        model.px[i] = (uint8_t)p.colour;
        bad += got[i] != model.px[i];
    }
}

} // namespace e2e
