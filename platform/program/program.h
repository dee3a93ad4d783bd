// What the platform knows of the program it runs (SOURCE/), which the
// program itself never says.
//
// A DOS program of the 1990s declares nothing: no manifest, no name for a
// window it does not know it has, no folder of its own, no event for "the
// save begins", no way to hand over its answers when it is stopped. It
// calls the BIOS and the graphics kernel and exits. Everything below is
// therefore read off its source once and assumed; the platform acts on it
// in these places:
//
//   - The save. The program reads the console once, with getch, for the key
//     that closes its last screen; then it writes VELK.APP and calls
//     closegraph. So the save runs from the first getch (dos/bios.cpp) to
//     closegraph (dos/kernel.cpp), and anything it writes on the console in
//     between is its report that the file failed (host/console.cpp): one
//     message line, then the ten lines of the file.
//   - The answers. Its editor keeps the answer being typed to itself; the
//     keys it takes say what that answer is by the rules in Typing::take
//     (dos/bios.cpp follows them), and the answers fill the file's lines as
//     FILE_LINES says. A run that must end before the save hands them over
//     in the program's own forms (host/ending.cpp); the collection board
//     reads the file back by the same rules (host/reading.cpp).
//   - The text sizes. It draws its banner title at TITLE_SIZE, the questions
//     and answers at FORM_SIZE and its closing screen at CLOSING_SIZE; the
//     screen reader's classifier tells them apart by that alone
//     (reader/reader.cpp).
//   - Its failures. When VELK.APP cannot be made or written it prints
//     CANNOT_CREATE or CANNOT_WRITE, then the ten lines, and exits with
//     status 1; the platform says the same for a save it refuses or that
//     fails after the program has closed the file (host/save_posix.cpp).
//   - Its name and folder: TITLE and FOLDER, for windows, message boxes and
//     rescue files.
//
// tests/program_test.cpp runs the program itself and fails when any of this
// no longer holds.
#pragma once
#include <string>

namespace program {

// The window's title: the banner's first line.
constexpr const char *TITLE = "Velvet Eclipse Lancer Knights";
// The desktop file's name, which the window gives as its X class and Wayland
// app id so that docks and task switchers find its icon and name.
constexpr const char *APP_ID = "org.velk.AppGenerator";
// The file the program saves, in the directory it runs in.
constexpr const char *FILE_NAME = "VELK.APP";
// The folder, under the user's data folder, that keeps a run's answers.
constexpr const char *FOLDER = "velk";
// A rescue file of the file's bytes, and of an old one's kept before it is
// written in place, is named PREFIX-N.APP; the lines' answers-N.txt.
constexpr const char *RESCUE_PREFIX = "VELK-", *OLD_PREFIX = "old-VELK-", *RESCUE_SUFFIX = ".APP";
// Said on stderr when a save held up by a blocked write is given up.
constexpr const char *SAVE_GIVEN_UP = "VELK.APP: the save was given up, as it took nothing for three seconds\n";
// The window's title while the closing screen waits for its key.
constexpr const char *ASK_TO_SAVE = "Press any key to save VELK.APP";

// Its messages for a file that cannot be made, or written whole.
constexpr const char *CANNOT_CREATE = "Cannot create 'VELK.APP'";
constexpr const char *CANNOT_WRITE = "Cannot write 'VELK.APP'";

// Text sizes of the triplex font, as settextstyle takes them.
constexpr int TITLE_SIZE = 4, FORM_SIZE = 1, CLOSING_SIZE = 3;

// Ten answers, in the order asked, each at most ANSWER_MAX characters.
constexpr int ANSWERS = 10, ANSWER_MAX = 80;

// VELK.APP's lines in file order: the label, and the answer (by the order
// asked) that follows it.
struct FileLine {
    const char *label;
    int answer;
};
constexpr FileLine FILE_LINES[ANSWERS] = {
    {"Handle:", 0},      {"Real Name:", 1},   {"Phone Number:", 5}, {"User Ref #1:", 2}, {"User Ref #2:", 3},
    {"User Ref #3:", 4}, {"BBS Name:", 6},    {"BBS Number:", 7},   {"Skills:", 8},      {"Affils:", 9},
};

// The answers as the program's editor builds them from the keys it takes:
// Enter ends one, Backspace drops the last character, a key with character
// code 0 adds nothing, and an answer holds at most ANSWER_MAX. Plain data
// of fixed size, so that a copy can be read from a signal handler.
struct Typing {
    char answers[ANSWERS][ANSWER_MAX + 1] = {};
    int done = 0; // answers ended with Enter

    void take(unsigned char c);
    // The answer being typed, or "" once all are done.
    const char *typing() const { return done < ANSWERS ? answers[done] : ""; }
    // Nothing typed: every answer so far is empty.
    bool empty() const;
};

// The ten lines the program prints for the answers (show_app): each label
// with its answer, control codes as ^X, a newline after each. Written into
// out (at most LINES_MAX bytes); returns the length.
constexpr int LINES_MAX = ANSWERS * (16 + 2 * ANSWER_MAX + 1);
int lines(const Typing &t, char *out);
// VELK.APP's bytes for the answers (write_file): each label with its
// answer, a newline in it as CR LF, CR LF after each line.
constexpr int FILE_MAX = ANSWERS * (16 + 2 * ANSWER_MAX + 2);
int file_bytes(const Typing &t, char *out);

std::string lines(const Typing &t);
std::string file_bytes(const Typing &t);

// A control code as the program's lines show it: '^' and the letter (c + 64),
// "^?" for DEL, written into out; false, and nothing written, for any other
// byte.
bool control_shown(unsigned char c, char out[2]);

// VELK.APP's bytes read back, as file_bytes writes them: the answers by file
// line (FILE_LINES order), a CR LF inside one read as the '\n' typed. An
// answer's text runs to the CR LF that the next line's label follows (the
// last one's to the file's end), so a label typed after Ctrl+J ends it there.
// False for bytes file_bytes cannot have written, with what is wrong and on
// which line (counted by CR LF from 1) in fault and line.
struct FileRead {
    std::string answers[ANSWERS];
    std::string fault;
    int line = 0;
};
bool read_file_bytes(const std::string &bytes, FileRead *out);

} // namespace program
