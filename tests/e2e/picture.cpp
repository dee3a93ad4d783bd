/*
 * Turns pictures of a window into VGA colour indices and compares them with screens drawn by the
 * replay code. A window at a known scale goes through to_indices; a shot of a whole area is first
 * fitted to 4:3 and sampled at pixel centres. Rows below BANNER_BOTTOM must match exactly, while
 * the noisy banner is matched by replaying its passes. Faults come back as text, empty for
 * success, which lets a check be polled.
 */
#include "picture.h"

#include "machine/teletype.h"
#include "machine/vga.h"

#include <algorithm>
#include <sstream>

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
    // A failed screenshot counts as a difference, so polling goes on instead of ending there.
    auto fault = [&] {
        Shot shot;
        return screenshot(x, win, &shot) ? rows_diff(to_indices(shot, scale), want, y0, y1) : "no screenshot";
    };
    return testing_support::eventually(fault, std::chrono::milliseconds(ms), std::chrono::milliseconds(50));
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
        // The title without noise is no pass count, hence n > 0. Testing before the limit lets a
        // match after exactly max_passes count.
        if (bad == 0 && n > 0)
            return n;
        if (n == max_passes)
            return -1;
        replay::Noise::Pixel p = noise.pass();
        if (p.x >= replay::W || title.at(p.x, p.y) == 8)
            continue; // off screen, or under the title, which is drawn over it
        size_t i = p.y * replay::W + p.x;
        // Takes out the pixel's old share and then adds its new one, which saves rescanning the
        // banner: where got holds 4, a model pixel going from 0 to 4 lowers bad by one.
        bad -= got[i] != model.px[i];
        model.px[i] = (uint8_t)p.colour;
        bad += got[i] != model.px[i];
    }
}

namespace {

// The picture fitted into a w x h area as the window must place it: the
// largest 4:3 rectangle, centred. Each VGA pixel read at its centre.
struct Fit {
    int x, y, w, h;
};
Fit fit_of(int w, int h)
{
    // The added 1 and 2 round to the nearest pixel. A 1920 x 1080 area gives 1440 x 1080 at x 240;
    // 1280 x 1024 gives 1280 x 960 at y 32.
    if (w * 3 >= h * 4)
        return {(w - (h * 4 + 1) / 3) / 2, 0, (h * 4 + 1) / 3, h};
    return {0, (h - (w * 3 + 2) / 4) / 2, w, (w * 3 + 2) / 4};
}
std::vector<uint8_t> centres(const Shot &s, const Fit &f)
{
    std::vector<uint8_t> idx(replay::W * replay::H, 255);
    for (int y = 0; y < replay::H; y++)
        for (int x = 0; x < replay::W; x++)
            idx[y * replay::W + x] = vga_index(s.at(f.x + (int)((x + 0.5) * f.w / replay::W),
                                                    f.y + (int)((y + 0.5) * f.h / replay::H)));
    return idx;
}

} // namespace

std::string fitted_fault(const Shot &shot, const Screen &want, bool banner)
{
    Fit f = fit_of(shot.w, shot.h);
    std::vector<uint8_t> got = centres(shot, f);
    std::string rows = rows_diff(got, want, BANNER_BOTTOM + 1, replay::H - 1);
    if (!rows.empty())
        return rows;
    if (banner && banner_passes(got, 100000) < 0)
        return "the banner is no frame plus noise and title";
    long lit = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            if ((x < f.x || x >= f.x + f.w || y < f.y || y >= f.y + f.h) && shot.at(x, y))
                lit++;
    return lit ? std::to_string(lit) + " pixels lit outside the picture" : "";
}

std::vector<unsigned long> xprop_numbers(const std::string &xprop_out)
{
    std::vector<unsigned long> v;
    std::string::size_type at = xprop_out.find('=');
    if (at == std::string::npos)
        return v;
    std::istringstream in(xprop_out.substr(at + 1));
    std::string item;
    // Base 0 takes decimal and 0x numbers alike: "= 16, 0xff" gives 16 and 255. An item without a
    // number makes stoul throw.
    while (std::getline(in, item, ','))
        v.push_back(std::stoul(item, nullptr, 0));
    return v;
}

std::string icon_fault(const Xvfb &x, const std::string &win, std::vector<int> *sizes)
{
    std::vector<unsigned long> icon = xprop_numbers(x.run({"xprop", "-id", win, "-notype", "32c", "_NET_WM_ICON"}).out);
    sizes->clear();
    // An icon is its width, its height, then one number per pixel, so a 16 x 16 one spans 258. A
    // window with no icons also returns "", so callers must look at sizes too.
    for (size_t at = 0; at + 2 <= icon.size(); at += 2 + icon[at] * icon[at + 1]) {
        size_t w = icon[at], h = icon[at + 1];
        std::string name = std::to_string(w) + "x" + std::to_string(h);
        if (w != h || at + 2 + w * h > icon.size())
            return name + ": no square icon";
        sizes->push_back((int)w);
        auto px = icon.begin() + (long)at + 2;
        if (px[0] != 0xFFAA0000u)
            return name + ": no red frame at its corner";
        if (std::find(px, px + (long)(w * h), 0xFFFFFFFFu) == px + (long)(w * h))
            return name + ": no white letters";
    }
    return "";
}

Screen with_console(const Screen &under, const std::string &text)
{
    // The test's own VGA memory, which nothing else here uses.
    std::copy(under.px.begin(), under.px.end(), vga::fb);
    // The notice is drawn into vga::fb, so the screen must be copied in before and out after.
    teletype::write_notice(text);
    Screen out;
    out.px.assign(vga::fb, vga::fb + replay::W * replay::H);
    return out;
}

} // namespace e2e
