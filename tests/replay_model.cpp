/*
 * Holds the question and file tables and works out from keys alone what an answer becomes and what
 * bytes the file gets. edit() builds one answer key by key; app_file() then puts the finished
 * answers in file order.
 */
#include "replay_model.h"

namespace replay {

const Question questions[10] = {
    {"Handle:", 1, 125, 75, 125},
    {"Real Name:", 1, 150, 115, 150},
    {"User Ref #1:", 1, 175, 130, 175},
    {"User Ref #2:", 1, 200, 130, 200},
    {"User Ref #3:", 1, 225, 130, 225},
    {"Voice Phone #:", 1, 250, 155, 250},
    {"Name of your bbs:", 1, 275, 195, 275},
    {"Number of your bbs:", 1, 300, 220, 300},
    {"What can you contribute to VE:", 1, 325, 1, 350},
    {"What are your current affils, if any:", 1, 375, 1, 400},
};

const char *const file_labels[10] = {
    "Handle:", "Real Name:", "Phone Number:", "User Ref #1:", "User Ref #2:",
    "User Ref #3:", "BBS Name:", "BBS Number:", "Skills:", "Affils:",
};
// The third file line, "Phone Number:", takes question 5, "Voice Phone #:", so the reference lines
// follow one place later.
const int file_question[10] = {0, 1, 5, 2, 3, 4, 6, 7, 8, 9};

bool edit(std::string &answer, uint16_t code)
{
    // Only the character byte counts: 0x320D ends the answer just as 0x1C0D does.
    unsigned char c = code & 0xFF;
    if (c == 13)
        return true;
    if (c == 8) {
        if (!answer.empty())
            answer.pop_back();
    } else if (c != 0 && answer.size() < 80) {
        answer += (char)c;
    }
    return false;
}

std::string app_file(const std::vector<std::string> &answers)
{
    std::string f;
    for (int i = 0; i < 10; i++) {
        f += file_labels[i];
        size_t q = file_question[i];
        if (q < answers.size())
            for (char c : answers[q]) {
                // A stored line feed goes out as CR LF, so "c\nd" takes four bytes.
                if (c == '\n')
                    f += '\r';
                f += c;
            }
        f += "\r\n";
    }
    return f;
}

} // namespace replay
