/*
 * Picks a fixed reply by scanning the arguments in order. answer only returns the text and prints
 * nothing itself; an empty string means that neither question was asked.
 */
#include "program/command_line.h"

namespace command_line {

namespace {

// The file name, the number of questions and the keys are spelled out here rather than taken from
// program.h, so a change to any of them has to be repeated in this text.
const char HELP[] =
    "Usage: velk_app [-h | --help | --version]\n"
    "       velk_app --read [--csv] FILE...\n"
    "\n"
    "The Velvet Eclipse Lancer Knights membership application generator: under\n"
    "an animated banner it asks ten questions, one at a time, and writes the\n"
    "answers to VELK.APP, ready to upload to the group's collection board.\n"
    "\n"
    "Keys:\n"
    "  Enter                   ends an answer and goes on to the next question\n"
    "  Backspace               removes the answer's last character\n"
    "  Ctrl+V, Shift+Insert    paste the clipboard's first line into the answer\n"
    "  Alt+Enter               full screen and back\n"
    "  any key                 on the closing screen, saves VELK.APP\n"
    "\n"
    "VELK.APP goes to the directory the program was started in (the home\n"
    "directory from the desktop's menu), ten labelled lines that end CR LF,\n"
    "replacing any earlier one; standard error then says where (\"Saved PATH\").\n"
    "Closing the window on the closing screen saves too; closing it before\n"
    "leaves an earlier VELK.APP as it was.\n"
    "\n"
    "--read, for the collection board, opens no window: it prints each FILE's\n"
    "name and ten lines as UTF-8 text, control codes shown as ^X (Esc as ^[);\n"
    "--csv makes a table of them instead, a row a file. A file that is not an\n"
    "application is named on standard error; the others are still read.\n"
    "\n"
    "Exit status: 0 once VELK.APP is saved (and after --help or --version, or\n"
    "--read of files that all were read);\n"
    "1 after a failure (no display, a VELK.APP that cannot be written; its\n"
    "message goes to standard output) or when the run is ended before the save\n"
    "(the window closed, a signal).\n";

} // namespace

std::string answer(const std::vector<std::string> &args)
{
    // The first match wins: "--version --help" gives the version. The comparison is exact, so
    // "--HELP" or "--help=x" matches nothing, and --read is passed over like any other argument.
    for (const std::string &a : args) {
        if (a == "--help" || a == "-h")
            return HELP;
        // VELK_VERSION has to be a macro for a string literal, since it is joined to its
        // neighbours at compile time.
        if (a == "--version")
            return "velk_app " VELK_VERSION "\n";
    }
    return "";
}

} // namespace command_line
