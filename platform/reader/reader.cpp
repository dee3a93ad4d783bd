/*
 * Turns the program's drawing calls into a description of the screen. text_style records the size,
 * text sorts each string by size, colour and place, and what is new goes through changed to the
 * one listener. Everything but the listener lives in s.
 */
#include "reader/reader.h"

#include "machine/cp437.h"
#include "program/program.h"

namespace {

constexpr int WHITE = 15;

struct Place {
    int x, y;
    bool is(int px, int py) const { return x == px && y == py; }
};

struct State {
    reader::Screen screen;
    int size = program::FORM_SIZE;
    Place question{-1, -1}, answer{-1, -1};
    std::string titles[2];
    bool closing = false;
};
// Never destroyed: text may still be drawn as the run exits.
State &s = *new State;
void (*heard)(reader::What, const std::string &) = nullptr;

// Callers update s.screen first, so a listener that reads screen() sees the new state. The serial
// rises even when nobody listens.
void changed(reader::What what, const std::string &utf8)
{
    s.screen.serial++;
    if (heard)
        heard(what, utf8);
}

} // namespace

namespace reader {

const Screen &screen() { return s.screen; }

void on_change(void (*f)(What, const std::string &)) { heard = f; }

std::string utf8(const char *cp437)
{
    std::string out;
    char u[3];
    for (const unsigned char *p = (const unsigned char *)cp437; *p; p++)
        out.append(u, cp437::to_utf8(cp437::to_unicode(*p), u));
    return out;
}

Edit edit(const std::string &was, const std::string &now)
{
    size_t at = 0;
    while (at < was.size() && at < now.size() && was[at] == now[at])
        at++;
    // From "ABC" to "ABD" gives at 2, removed 1, inserted "D".
    return {(int)at, (int)(was.size() - at), now.substr(at)};
}

void text_style(int size) { s.size = size; }

void text(int x, int y, int colour, const char *str)
{
    if (s.size == program::TITLE_SIZE) {
        // Two lines, told again only when one changes.
        int line = s.titles[0].empty() || s.titles[0] == str ? 0 : 1;
        // The banner's two strings recur on every pass; each finds itself in its own slot and
        // stays silent.
        if (s.titles[line] != str) {
            s.titles[line] = str;
            s.screen.title = s.titles[1].empty() ? s.titles[0] : s.titles[0] + " " + s.titles[1];
            changed(TITLE, s.screen.title);
        }
        return;
    }
    if (s.size == program::CLOSING_SIZE) {
        std::string line = utf8(str);
        (s.screen.closing += line) += '\n';
        changed(CLOSING, line);
        return;
    }
    if (s.size != program::FORM_SIZE || colour != WHITE || s.closing)
        return;
    // The first white text becomes question 0. Text at a second place is its answer, and once that
    // place is known, text at a third starts question 1.
    if (s.question.x < 0 || (s.answer.x >= 0 && !s.answer.is(x, y) && !s.question.is(x, y))) {
        s.question = {x, y};
        s.answer = {-1, -1};
        s.screen.question++;
        s.screen.label = utf8(str);
        s.screen.answer.clear();
        changed(QUESTION, s.screen.label);
        return;
    }
    if (s.question.is(x, y))
        return;
    s.answer = {x, y};
    // Compared as raw code page bytes; only the listener gets UTF-8.
    if (s.screen.answer != str) {
        s.screen.answer = str;
        changed(ANSWER, utf8(str));
    }
}

void cleared()
{
    // Only the closing screen follows a clear.
    s.closing = true;
    // Forgotten so that a title drawn after the clear is announced afresh; screen.title keeps its
    // old text until then.
    s.titles[0].clear();
    s.titles[1].clear();
}

void failure_shown(const std::string &text)
{
    s.screen.failure = text;
    changed(FAILURE, text);
}

void saved_shown(const std::string &line)
{
    s.screen.saved = line;
    changed(SAVED, line);
}

// The listener stays registered, while the serial starts from 0 again.
void reset() { s = {}; }

} // namespace reader
