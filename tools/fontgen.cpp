// Converts Hershey fonts (James Hurt's .jhf format) into the stroke font
// image the kernel registers, written out as a C++ source file. Code page 437
// from 32 to 254: ASCII from Roman triplex (rowmant) with the caret cut from
// its up arrow, Greek from Times Greek (timesg), infinity, intersection and the root from the math set (mathlow),
// f-hook from Times italic (timesi); the rest composed from those strokes
// (accents, fractions, signs) or drawn on the cell (box drawing, blocks).
//
//   fontgen HERSHEY_DIR OUT.cpp
#include "machine/fnv.h"
#include "machine/images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Pt {
    int x, y;
};
using Poly = std::vector<Pt>;

// Strokes in design units: x right from the Hershey centre (later from the
// glyph's origin), y down from the top of the text with the baseline at 31.
// left/right are the Hershey spacing bounds.
struct Shape {
    std::vector<Poly> lines;
    int left = 0, right = 0;
};

// Hershey roman: capitals from y -12 to the baseline at 9; ours put the
// baseline 31 units below the top of the text.
constexpr int Y_SHIFT = 22;
constexpr int BASE = font_layout::BASELINE, CAP = 10, XH = 17;
// The cell of box drawing and blocks: 16 wide; the whole text height.
constexpr int CELL_W = 16, CELL_TOP = 0, CELL_BOTTOM = 38;

std::map<std::string, std::vector<Shape>> fonts;
std::string dir;

std::vector<Shape> read_jhf(const std::string &name)
{
    std::ifstream in(dir + "/" + name + ".jhf");
    std::vector<Shape> glyphs;
    std::string line, cur;
    size_t want = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (cur.empty()) {
            cur = line;
            want = 8 + 2 * std::stoul(line.substr(5, 3));
        } else {
            cur += line;
        }
        if (cur.size() < want)
            continue;
        Shape s;
        s.left = cur[8] - 'R';
        s.right = cur[9] - 'R';
        bool pen_up = true;
        for (size_t i = 10; i + 1 < want; i += 2) {
            if (cur[i] == ' ' && cur[i + 1] == 'R') {
                pen_up = true;
                continue;
            }
            if (pen_up)
                s.lines.emplace_back();
            s.lines.back().push_back({cur[i] - 'R', cur[i + 1] - 'R' + Y_SHIFT});
            pen_up = false;
        }
        glyphs.push_back(s);
        cur.clear();
    }
    if (glyphs.size() < 96) {
        std::fprintf(stderr, "fontgen: %s/%s.jhf has %zu glyphs\n", dir.c_str(), name.c_str(),
                     glyphs.size());
        std::exit(1);
    }
    return glyphs;
}

// The glyph a font has at an ASCII position.
Shape H(const std::string &font, int ch)
{
    auto it = fonts.find(font);
    if (it == fonts.end())
        it = fonts.emplace(font, read_jhf(font)).first;
    return it->second.at(ch - 32);
}
Shape R(int ch) { return H("rowmant", ch); }

struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
    double cx() const { return (x0 + x1) / 2.0; }
};

Box ink(const Shape &s)
{
    Box b;
    for (auto &l : s.lines)
        for (auto p : l) {
            b.x0 = std::min(b.x0, p.x);
            b.x1 = std::max(b.x1, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.y1 = std::max(b.y1, p.y);
        }
    return b;
}

Shape moved(Shape s, int dx, int dy)
{
    for (auto &l : s.lines)
        for (auto &p : l)
            p = {p.x + dx, p.y + dy};
    s.left += dx;
    s.right += dx;
    return s;
}

// Scales about (cx, cy).
Shape scaled(Shape s, double f, double cx, double cy)
{
    for (auto &l : s.lines)
        for (auto &p : l)
            p = {(int)std::lround(cx + (p.x - cx) * f), (int)std::lround(cy + (p.y - cy) * f)};
    s.left = (int)std::lround(cx + (s.left - cx) * f);
    s.right = (int)std::lround(cx + (s.right - cx) * f);
    return s;
}

// Turned half round about the middle of the capitals, so the shape keeps its
// place between cap height and baseline (shifted down by dy).
Shape turned(Shape s, int dy)
{
    for (auto &l : s.lines)
        for (auto &p : l)
            p = {-p.x, CAP + BASE - p.y + dy};
    int left = -s.right;
    s.right = -s.left;
    s.left = left;
    return s;
}

Shape mirrored(Shape s)
{
    for (auto &l : s.lines)
        for (auto &p : l)
            p.x = -p.x;
    int left = -s.right;
    s.right = -s.left;
    s.left = left;
    return s;
}

// a's metrics, both shapes' strokes.
Shape plus(Shape a, const Shape &b)
{
    a.lines.insert(a.lines.end(), b.lines.begin(), b.lines.end());
    return a;
}

// b set after a, its ink starting `gap` units after a's (negative: overlap).
Shape beside(const Shape &a, const Shape &b, int gap)
{
    Box ia = ink(a), ib = ink(b);
    Shape bb = moved(b, ia.x1 + gap - ib.x0, 0);
    Shape r = plus(a, bb);
    r.right = bb.right;
    return r;
}

// A shape scaled to a height of ink and placed with its ink centred on cx and
// its ink bottom at `bottom`.
Shape placed(const Shape &s, double height, double cx, int bottom)
{
    Box b = ink(s);
    double f = b.y1 > b.y0 ? height / (b.y1 - b.y0) : 1.0;
    Shape t = scaled(s, f, b.cx(), b.y1);
    Box tb = ink(t);
    return moved(t, (int)std::lround(cx - tb.cx()), bottom - tb.y1);
}

Shape lines(std::vector<Poly> ls, int left, int right)
{
    Shape s;
    s.lines = std::move(ls);
    s.left = left;
    s.right = right;
    return s;
}

// Drops the strokes wholly above y (the dot of i).
Shape without_above(Shape s, int y)
{
    std::vector<Poly> keep;
    for (auto &l : s.lines) {
        bool above = true;
        for (auto p : l)
            above = above && p.y < y;
        if (!above)
            keep.push_back(l);
    }
    s.lines = keep;
    return s;
}

// ---- accents -------------------------------------------------------------

enum Accent { ACUTE, GRAVE, CIRCUMFLEX, DIAERESIS, TILDE, RING };

Shape dot() { return R('.'); }

Shape accent_mark(Accent a, double cx, bool capital)
{
    int bottom = capital ? CAP - 2 : XH - 3;
    double h = capital ? 4 : 5;
    switch (a) {
    case GRAVE:
        return placed(H("timesg", '`'), h, cx, bottom);
    case ACUTE:
        return placed(mirrored(H("timesg", '`')), h, cx, bottom);
    case CIRCUMFLEX:
        return placed(H("timesg", '^'), h - 1, cx, bottom);
    case TILDE:
        return placed(R('~'), 3, cx, bottom);
    case RING:
        return placed(R(127), capital ? 5 : 6, cx, bottom);
    case DIAERESIS: {
        Shape d = placed(dot(), 3, cx - 3.5, bottom);
        return plus(d, placed(dot(), 3, cx + 3.5, bottom));
    }
    }
    return {};
}

Shape accented(const Shape &base, Accent a, bool capital)
{
    return plus(base, accent_mark(a, ink(base).cx(), capital));
}
Shape accented(int ch, Accent a)
{
    return accented(R(ch), a, ch >= 'A' && ch <= 'Z');
}

Shape dotless_i() { return without_above(R('i'), XH - 2); }

Shape cedilla(const Shape &base)
{
    Box b = ink(base);
    int x = (int)std::lround(b.cx());
    Shape c = lines({{{x, BASE}, {x - 1, BASE + 3}},
                     {{x - 1, BASE + 3}, {x + 1, BASE + 3}, {x + 2, BASE + 4}, {x + 2, BASE + 6},
                      {x + 1, BASE + 7}, {x - 2, BASE + 7}},
                     {{x, BASE + 3}, {x + 1, BASE + 4}, {x + 1, BASE + 6}}},
                    0, 0);
    return plus(base, c);
}

// ---- cell drawings ---------------------------------------------------------

Shape cell(std::vector<Poly> ls) { return lines(std::move(ls), 0, CELL_W); }

// Box drawing: arms up, down, left, right, each 0 none, 1 single, 2 double.
// Lines run from the cell's edge to where they meet the crossing arms.
constexpr int MID_X = 8, MID_Y = 21, DBL = 3;

std::vector<int> tracks(int kind, int mid)
{
    if (kind == 1)
        return {mid};
    if (kind == 2)
        return {mid - DBL, mid + DBL};
    return {};
}

Shape box(int up, int down, int left, int right)
{
    // Arms in one frame: along is the arm's axis, edge where it starts.
    struct Arm {
        int kind, edge, mid_along, mid_across;
        int side1, side2, opposite; // arms across on the low and high side
        bool horizontal;
    };
    int kinds[4] = {up, down, left, right};
    // index: 0 up, 1 down, 2 left, 3 right
    Arm arms[4] = {
        {up, CELL_TOP, MID_Y, MID_X, 2, 3, 1, false},
        {down, CELL_BOTTOM, MID_Y, MID_X, 2, 3, 0, false},
        {left, 0, MID_X, MID_Y, 0, 1, 3, true},
        {right, CELL_W, MID_X, MID_Y, 0, 1, 2, true},
    };
    auto across_tracks = [&](int a) {
        return tracks(kinds[a], arms[a].mid_across);
    };
    std::vector<Poly> out;
    for (auto &a : arms) {
        if (!a.kind)
            continue;
        std::vector<int> ts = tracks(a.kind, a.mid_across);
        int dir = a.edge < a.mid_along ? 1 : -1; // from the edge inwards
        auto near_of = [&](int arm) {
            auto t = across_tracks(arm);
            return dir > 0 ? *std::min_element(t.begin(), t.end()) : *std::max_element(t.begin(), t.end());
        };
        auto far_of = [&](int arm) {
            auto t = across_tracks(arm);
            return dir > 0 ? *std::max_element(t.begin(), t.end()) : *std::min_element(t.begin(), t.end());
        };
        for (size_t i = 0; i < ts.size(); i++) {
            bool k1 = kinds[a.side1], k2 = kinds[a.side2], ko = kinds[a.opposite];
            int stop = a.mid_along;
            if (ts.size() == 1) {
                if (k1 && k2)
                    stop = near_of(a.side1);
                else if (ko)
                    stop = a.mid_along;
                else if (k1)
                    stop = far_of(a.side1);
                else if (k2)
                    stop = far_of(a.side2);
            } else {
                int same = i == 0 ? a.side1 : a.side2, other = i == 0 ? a.side2 : a.side1;
                if (kinds[same])
                    stop = near_of(same);
                else if (ko)
                    stop = a.mid_along;
                else if (kinds[other])
                    stop = far_of(other);
            }
            if (a.horizontal)
                out.push_back({{a.edge, ts[i]}, {stop, ts[i]}});
            else
                out.push_back({{ts[i], a.edge}, {ts[i], stop}});
        }
    }
    return cell(out);
}

// Horizontal strokes on every design row: solid at every size up to 1.
Shape filled(int x0, int y0, int x1, int y1)
{
    std::vector<Poly> ls;
    for (int y = y0; y <= y1; y++)
        ls.push_back({{x0, y}, {x1, y}});
    return cell(ls);
}

// Diagonals x + y = k (rising) or x - y = k (falling) every `step` units
// over the block's area; step divides the cell's width so they run on into
// the neighbours.
std::vector<Poly> diagonals(int step, bool rising, int phase)
{
    std::vector<Poly> ls;
    const int x0 = 0, x1 = CELL_W, y0 = CAP, y1 = BASE;
    for (int k = -64; k <= 96; k++) {
        if (((k - phase) % step + step) % step)
            continue;
        std::vector<Pt> pts;
        for (int x = x0; x <= x1; x++) {
            int y = rising ? k - x : x - k;
            if (y >= y0 && y <= y1)
                pts.push_back({x, y});
        }
        if (pts.size() >= 2)
            ls.push_back({pts.front(), pts.back()});
        else if (pts.size() == 1)
            ls.push_back({pts[0], pts[0]});
    }
    return ls;
}

Shape shade(int level)
{
    std::vector<Poly> ls;
    if (level == 0) {
        ls = diagonals(8, true, 0);
    } else if (level == 1) {
        ls = diagonals(4, true, 0);
    } else {
        ls = diagonals(4, true, 0);
        auto f = diagonals(4, false, 2);
        ls.insert(ls.end(), f.begin(), f.end());
        auto g = diagonals(4, true, 2);
        ls.insert(ls.end(), g.begin(), g.end());
    }
    return cell(ls);
}

// A bar of the weight of the roman minus, at height y.
Shape bar(int y)
{
    Shape m = R('-');
    return moved(m, 0, y - (int)std::lround((ink(m).y0 + ink(m).y1) / 2.0));
}

// Something above a bar: <= >= +-.
Shape over_bar(const Shape &s, int lift)
{
    Shape t = moved(s, 0, -lift);
    Box b = ink(t), m = ink(R('-'));
    Shape line = moved(R('-'), (int)std::lround(b.cx() - m.cx()), 0);
    line = moved(line, 0, b.y1 + 3 - m.y0);
    return plus(t, line);
}

Shape small(int ch, double height, double cx, int bottom) { return placed(R(ch), height, cx, bottom); }

// ---- the code page ----------------------------------------------------------

struct Glyph {
    bool fixed = false; // drawn on the cell: no side bearings of its own
    Shape s;
};

Glyph prop(Shape s) { return {false, std::move(s)}; }
Glyph fixed_cell(Shape s) { return {true, std::move(s)}; }

std::vector<Glyph> code_page()
{
    std::vector<Glyph> g(256);
    for (int c = 32; c < 127; c++)
        g[c] = prop(R(c));
    // Hershey draws 0x5E as an up arrow; the code page has a caret: the
    // arrow's head alone, raised to the capitals' top.
    {
        Shape a = R('^');
        std::vector<Poly> head;
        for (auto &l : a.lines)
            if (l.size() > 2) // the two chevrons; the stem is one straight stroke
                head.push_back(l);
        a.lines = head;
        g['^'] = prop(moved(a, 0, CAP - ink(a).y0));
    }

    // House.
    g[0x7F] = prop(lines({{{2, BASE}, {2, 20}, {8, 13}, {14, 20}, {14, BASE}, {2, BASE}},
                          {{3, BASE - 1}, {3, 20}}, {{13, BASE - 1}, {13, 20}}},
                         0, 16));

    Shape di = dotless_i();
    struct A {
        int code, base;
        Accent acc;
    };
    const A acc[] = {
        {0x81, 'u', DIAERESIS}, {0x82, 'e', ACUTE}, {0x83, 'a', CIRCUMFLEX}, {0x84, 'a', DIAERESIS},
        {0x85, 'a', GRAVE}, {0x86, 'a', RING}, {0x88, 'e', CIRCUMFLEX}, {0x89, 'e', DIAERESIS},
        {0x8A, 'e', GRAVE}, {0x8E, 'A', DIAERESIS}, {0x8F, 'A', RING}, {0x90, 'E', ACUTE},
        {0x93, 'o', CIRCUMFLEX}, {0x94, 'o', DIAERESIS}, {0x95, 'o', GRAVE}, {0x96, 'u', CIRCUMFLEX},
        {0x97, 'u', GRAVE}, {0x98, 'y', DIAERESIS}, {0x99, 'O', DIAERESIS}, {0x9A, 'U', DIAERESIS},
        {0xA0, 'a', ACUTE}, {0xA2, 'o', ACUTE}, {0xA3, 'u', ACUTE}, {0xA4, 'n', TILDE},
        {0xA5, 'N', TILDE},
    };
    for (auto &a : acc)
        g[a.code] = prop(accented(a.base, a.acc));
    g[0x8B] = prop(accented(di, DIAERESIS, false));
    g[0x8C] = prop(accented(di, CIRCUMFLEX, false));
    g[0x8D] = prop(accented(di, GRAVE, false));
    g[0xA1] = prop(accented(di, ACUTE, false));
    g[0x80] = prop(cedilla(R('C')));
    g[0x87] = prop(cedilla(R('c')));
    g[0x91] = prop(beside(R('a'), R('e'), -3));
    // The E's stem stands on the A's right leg.
    g[0x92] = prop(beside(R('A'), R('E'), -8));
    {
        Shape c = R('c');
        int x = (int)std::lround(ink(c).cx());
        g[0x9B] = prop(plus(c, lines({{{x, XH - 4}, {x, BASE + 3}}, {{x + 1, XH - 4}, {x + 1, BASE + 3}}}, 0, 0)));
    }
    // Pound: a curved stem on a foot, crossed.
    g[0x9C] = prop(lines({{{13, 13}, {12, 11}, {10, 10}, {8, 10}, {6, 11}, {5, 13}, {5, 26}, {4, 29}, {2, 31}},
                          {{6, 12}, {6, 27}, {5, 30}},
                          {{2, 31}, {14, 31}, {15, 29}},
                          {{2, 30}, {14, 30}},
                          {{2, 20}, {10, 20}},
                          {{2, 21}, {10, 21}}},
                         0, 17));
    {
        Shape y = R('Y');
        int x = (int)std::lround(ink(y).cx());
        g[0x9D] = prop(plus(y, lines({{{x - 5, 22}, {x + 5, 22}}, {{x - 5, 25}, {x + 5, 25}}}, 0, 0)));
    }
    g[0x9E] = prop(beside(R('P'), placed(R('t'), 12, 0, BASE), 0));
    g[0x9F] = prop(H("timesi", 'f'));
    for (int code : {0xA6, 0xA7}) {
        Shape s = placed(R(code == 0xA6 ? 'a' : 'o'), 8, 0, 20);
        Box b = ink(s);
        s = plus(s, lines({{{b.x0, 23}, {b.x1, 23}}}, 0, 0));
        s.left = b.x0 - 2;
        s.right = b.x1 + 2;
        g[code] = prop(s);
    }
    g[0xA8] = prop(turned(R('?'), 4));
    g[0xAD] = prop(turned(R('!'), 4));
    g[0xAA] = prop(lines({{{2, 20}, {14, 20}, {14, 26}}, {{2, 21}, {13, 21}}, {{13, 21}, {13, 26}}}, 0, 16));
    g[0xA9] = prop(mirrored(g[0xAA].s));
    for (int code : {0xAB, 0xAC}) {
        Shape one = placed(R('1'), 10, 4, 19);
        Shape den = placed(R(code == 0xAB ? '2' : '4'), 10, 15, BASE);
        Shape slash = lines({{{16, 10}, {3, BASE}}, {{17, 10}, {4, BASE}}}, 0, 0);
        Shape s = plus(plus(one, den), slash);
        s.left = 0;
        s.right = 21;
        g[code] = prop(s);
    }
    {
        Shape lt = placed(R('<'), 9, 0, 28);
        Shape two = beside(lt, lt, -2);
        two.left = ink(two).x0 - 2;
        two.right = ink(two).x1 + 2;
        g[0xAE] = prop(two);
        g[0xAF] = prop(mirrored(two));
    }

    // Shades, box drawing, blocks.
    for (int i = 0; i < 3; i++)
        g[0xB0 + i] = fixed_cell(shade(i));
    static const int arms[][5] = {
        {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0},
        {0xB7, 0, 2, 1, 0}, {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0},
        {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0}, {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0},
        {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1}, {0xC2, 0, 1, 1, 1},
        {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
        {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2},
        {0xCB, 0, 2, 2, 2}, {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2},
        {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1}, {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1},
        {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2}, {0xD6, 0, 2, 0, 1},
        {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
    };
    for (auto &a : arms)
        g[a[0]] = fixed_cell(box(a[1], a[2], a[3], a[4]));
    g[0xDB] = fixed_cell(filled(0, CAP, CELL_W, BASE));
    g[0xDC] = fixed_cell(filled(0, MID_Y, CELL_W, BASE));
    g[0xDD] = fixed_cell(filled(0, CAP, CELL_W / 2, BASE));
    g[0xDE] = fixed_cell(filled(CELL_W / 2, CAP, CELL_W, BASE));
    g[0xDF] = fixed_cell(filled(0, CAP, CELL_W, MID_Y - 1));

    // Greek.
    const std::pair<int, int> greek[] = {
        {0xE0, 'a'}, {0xE2, 'G'}, {0xE3, 'p'}, {0xE4, 'S'}, {0xE5, 's'}, {0xE6, 'm'},
        {0xE7, 't'}, {0xE8, 'F'}, {0xE9, 'Q'}, {0xEA, 'W'}, {0xEB, 'd'}, {0xED, 'f'}, {0xEE, 'e'},
    };
    for (auto [code, ch] : greek)
        g[code] = prop(H("timesg", ch));
    // Sharp s (the code page's beta is this letter), which the Hershey sets
    // lack: a doubled stem on a serif, arched over into two bowls on the right.
    g[0xE1] = prop(lines({{{-4, 31}, {-4, 15}, {-3, 12}, {-1, 10}, {2, 10}, {4, 11}, {5, 13}, {5, 15}, {4, 17}, {1, 19}},
                          {{-3, 31}, {-3, 14}, {-2, 12}, {0, 11}, {2, 11}},
                          {{4, 12}, {4, 16}},
                          {{1, 19}, {4, 20}, {6, 22}, {7, 25}, {6, 28}, {4, 30}, {2, 31}, {0, 31}},
                          {{5, 21}, {6, 24}, {6, 27}, {5, 29}},
                          {{0, 31}, {-1, 30}},
                          {{-6, 31}, {-1, 31}}},
                         -7, 9));

    // Signs.
    g[0xEC] = prop(H("mathlow", '_'));
    g[0xEF] = prop(H("mathlow", 'g'));
    g[0xF0] = prop(plus(plus(bar(17), bar(22)), bar(27)));
    g[0xF1] = prop(over_bar(R('+'), 3));
    g[0xF2] = prop(over_bar(R('>'), 3));
    g[0xF3] = prop(over_bar(R('<'), 3));
    // Integral halves meet across rows, stem in the middle of the cell.
    g[0xF4] = fixed_cell(cell({{{MID_X, CELL_BOTTOM}, {MID_X, 6}, {9, 3}, {11, 2}, {13, 2}, {14, 3}, {14, 4}},
                               {{MID_X + 1, CELL_BOTTOM}, {MID_X + 1, 5}}}));
    g[0xF5] = fixed_cell(cell({{{MID_X + 1, CELL_TOP}, {MID_X + 1, 32}, {8, 35}, {6, 36}, {4, 36}, {3, 35}, {3, 34}},
                               {{MID_X, CELL_TOP}, {MID_X, 33}}}));
    {
        Shape m = bar(22);
        Box b = ink(m);
        g[0xF6] = prop(plus(plus(m, placed(dot(), 3, b.cx(), 18)), placed(dot(), 3, b.cx(), 29)));
    }
    {
        Shape t = R('~');
        Box b = ink(t);
        Shape up = moved(t, 0, 20 - (b.y0 + b.y1) / 2), dn = moved(t, 0, 25 - (b.y0 + b.y1) / 2);
        g[0xF7] = prop(plus(up, dn));
    }
    g[0xF8] = prop(R(127));
    g[0xF9] = prop(placed(dot(), 4, 0, 23));
    g[0xFA] = prop(placed(dot(), 2, 0, 22));
    g[0xFB] = prop(placed(H("mathlow", 'o'), 30, 0, 35)); // it stands taller than the text
    g[0xFC] = prop(small('n', 10, 0, 19));
    g[0xFD] = prop(small('2', 12, 0, 20));
    {
        Shape sq = filled(3, 16, 13, 26);
        g[0xFE] = fixed_cell(sq);
    }
    return g;
}

// Hershey's side bearings, tightened to this share.
constexpr double BEARING = 0.75;
constexpr int SPACE = 12;

struct Out {
    int width = 0;
    std::vector<uint8_t> strokes; // (op, x, y) triples, ended by op 0
};

Out finish(const Glyph &gl)
{
    Out o;
    Shape s = gl.s;
    if (s.lines.empty()) {
        o.width = gl.fixed ? CELL_W : SPACE;
    } else if (gl.fixed) {
        o.width = CELL_W;
    } else {
        Box b = ink(s);
        int lb = std::max(0, (int)std::lround((b.x0 - s.left) * BEARING));
        int rb = std::max(0, (int)std::lround((s.right - b.x1) * BEARING));
        s = moved(s, lb - b.x0, 0);
        o.width = lb + (b.x1 - b.x0) + rb;
    }
    for (auto &l : s.lines) {
        for (size_t i = 0; i < l.size(); i++) {
            Pt p = l[i];
            if (p.x < 0 || p.x > 127 || p.y < -128 || p.y > 127) {
                std::fprintf(stderr, "fontgen: point (%d, %d) out of range\n", p.x, p.y);
                std::exit(1);
            }
            o.strokes.push_back(i == 0 ? font_layout::OP_MOVE : font_layout::OP_DRAW);
            o.strokes.push_back((uint8_t)(int8_t)p.x);
            o.strokes.push_back((uint8_t)(int8_t)p.y);
        }
        if (l.size() == 1) { // a dot
            o.strokes.push_back(font_layout::OP_DRAW);
            o.strokes.push_back((uint8_t)(int8_t)l[0].x);
            o.strokes.push_back((uint8_t)(int8_t)l[0].y);
        }
    }
    o.strokes.insert(o.strokes.end(), {font_layout::OP_END, 0, 0});
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen HERSHEY_DIR OUT.cpp\n");
        return 2;
    }
    dir = argv[1];
    std::vector<Glyph> glyphs = code_page();

    using namespace font_layout;
    std::vector<uint8_t> img(TABLE_END);
    for (int c = 0; c < GLYPHS; c++) {
        Out o;
        if (c >= 32 && c <= 254)
            o = finish(glyphs[c]);
        else
            o.strokes = {OP_END, 0, 0};
        if (o.width > 255) {
            std::fprintf(stderr, "fontgen: glyph %d too wide\n", c);
            return 1;
        }
        le::put32(&img[TABLE + c * ENTRY + AT_STROKES], (uint32_t)img.size());
        img[TABLE + c * ENTRY + AT_ADVANCE] = (uint8_t)o.width;
        img.insert(img.end(), o.strokes.begin(), o.strokes.end());
    }
    std::copy(MAGIC, MAGIC + 4, img.begin());
    le::put16(&img[AT_VERSION], VERSION);
    le::put16(&img[AT_COUNT], GLYPHS);
    le::put32(&img[AT_SIZE], (uint32_t)img.size());
    le::put32(&img[AT_HASH], fnv1a(img.data() + HASHED_FROM, img.size() - HASHED_FROM));

    std::ofstream out(argv[2]);
    out << "// Generated by tools/fontgen from the Hershey fonts; do not edit.\n"
           "extern const unsigned char triplex_font[] = {\n";
    for (size_t i = 0; i < img.size(); i++)
        out << int(img[i]) << (i % 24 == 23 ? ",\n" : ",");
    out << "\n};\n"
           "extern const unsigned long triplex_font_size = "
        << img.size() << ";\n";
    out.close();
    return out ? 0 : 1;
}
