// What the page tells assistive technology: the text the program draws, read
// from its text calls as screen readers once read a program's text output.
// The web build renames the program's outtextxy, settextstyle and
// clearviewport to the reader_ ones here (see web/CMakeLists.txt); each does
// the kernel's work first, then notes what was drawn.
//
// The program draws in three sizes (program/program.h): the banner title
// (every pass, the same two lines), questions and answers, the closing screen. At
// the form's size in white, the first text of a question is its label; the texts drawn
// after it at one other place are its answer, redrawn whole after every key.
// A white text at yet another place is the next question's label. Texts in
// black wipe an answer and say nothing new.
#include "machine/cp437.h"
#include "program/program.h"

#include <graphics.h>

#include <cstring>
#include <string>

extern "C" void web_said(int what, const char *utf8);

namespace {

// What web_said reports; platform/web/display_web.js has the same numbers.
enum { TITLE = 0, QUESTION = 1, ANSWER = 2, CLOSING = 3 };

int size = program::FORM_SIZE;
struct Place {
    int x = -1, y = -1;
    bool is(int px, int py) const { return x == px && y == py; }
} question, answer;
std::string titles[2];
std::string shown_answer;
bool closing = false;

std::string utf8_of(const char *text)
{
    std::string out;
    char u[3];
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        out.append(u, cp437::to_utf8(cp437::to_unicode(*p), u));
    return out;
}

void note(int x, int y, const char *s)
{
    if (size == program::TITLE_SIZE) {
        // Two title lines, told again only when one changes.
        int line = titles[0].empty() || titles[0] == s ? 0 : 1;
        if (titles[line] != s) {
            titles[line] = s;
            web_said(TITLE, (titles[0] + " " + titles[1]).c_str());
        }
        return;
    }
    if (size == program::CLOSING_SIZE) {
        web_said(CLOSING, utf8_of(s).c_str());
        return;
    }
    if (size != program::FORM_SIZE || getcolor() != WHITE || closing)
        return;
    if (question.x < 0 || (answer.x >= 0 && !answer.is(x, y) && !question.is(x, y))) {
        question = {x, y};
        answer = {};
        shown_answer.clear();
        web_said(QUESTION, utf8_of(s).c_str());
        return;
    }
    if (question.is(x, y))
        return;
    answer = {x, y};
    std::string text = utf8_of(s);
    if (text != shown_answer) {
        shown_answer = text;
        web_said(ANSWER, text.c_str());
    }
}

} // namespace

void reader_outtextxy(int x, int y, const char *s)
{
    outtextxy(x, y, s);
    note(x, y, s);
}

void reader_settextstyle(int font, int direction, int charsize)
{
    settextstyle(font, direction, charsize);
    size = charsize;
}

void reader_clearviewport()
{
    clearviewport();
    // Only the closing screen follows a clear.
    closing = true;
    titles[0].clear();
    titles[1].clear();
}
