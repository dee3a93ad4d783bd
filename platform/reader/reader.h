// What the screen says, as a screen reader should hear it, worked out once
// for every output (the web page's live region, AT-SPI2, MSAA).
//
// The program draws in three sizes (program/program.h): the banner title
// (every pass, the same two lines), questions and answers, the closing
// screen. At the form's size in white, the first text of a question is its
// label; the texts drawn after it at one other place are its answer, redrawn
// whole after every key. A white text at yet another place is the next
// question's label. Texts in black wipe an answer and say nothing new. The
// host adds what the program never draws: a failure's text and the "Saved"
// line, when a window shows them.
//
// An output either hears each change as it happens (on_change) or compares
// screen() with what it last published whenever it is about to sleep; the
// serial tells it whether anything changed at all.
#pragma once
#include <string>

namespace reader {

enum What { TITLE, QUESTION, ANSWER, CLOSING, FAILURE, SAVED };

struct Screen {
    std::string title;                // the banner's lines, a space between
    int question = -1;                // the question asked, 0-9; -1 before the first
    std::string label;                // its label (UTF-8)
    std::string answer;               // its answer so far: code page 437, a byte a character
    std::string closing;              // the closing screen's lines so far, each ending '\n' (UTF-8)
    std::string failure;              // a failure's text as shown (UTF-8), once shown
    std::string saved;                // the "Saved" line as shown (UTF-8), once shown
    unsigned serial = 0;              // one more for every change
};

const Screen &screen();

// Called with each change, after screen() has taken it, and the text it
// concerns as UTF-8: the title, the label, the answer, the closing line just
// drawn, the failure's text, the saved line. nullptr: nobody.
void on_change(void (*heard)(What what, const std::string &utf8));

// Code page 437 text as UTF-8, each byte the character a DOS screen shows.
std::string utf8(const char *cp437);
inline std::string utf8(const std::string &cp437) { return utf8(cp437.c_str()); }

// How an answer went from was to now, in characters: removed characters at
// at, then inserted there. Typing appends and Backspace takes the last, so
// the common start is all an output needs.
struct Edit {
    int at = 0, removed = 0;
    std::string inserted; // code page 437
};
Edit edit(const std::string &was, const std::string &now);

// What feeds it: the program's text calls (reader/hooks.cpp) ...
void text_style(int size);
void text(int x, int y, int colour, const char *s);
void cleared();
// ... and the host, for the lines it shows.
void failure_shown(const std::string &utf8_text);
void saved_shown(const std::string &utf8_line);

// A run from its start again (the tests run the program more than once).
void reset();

} // namespace reader
