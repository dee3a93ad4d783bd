// The program's questions, its file and its line editor as the tests model
// them, apart from anything that runs it: the replays check the program
// against this, and so does the fuzzer, which links nothing else of the kit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace replay {

// One row of the question table, in the order asked.
struct Question {
    const char *label;
    int x, y;     // label's top-left
    int inx, iny; // answer's top-left
};
extern const Question questions[10];

// The application file's labels, in file order, and for each file line the
// question that fills it.
extern const char *const file_labels[10];
extern const int file_question[10];

// What the editor holds after a key, by its rules alone: Backspace (8)
// removes the last character, code 0 adds nothing, characters past the 80th
// are ignored. True when the key (13) ends the answer.
bool edit(std::string &answer, uint16_t code);

// VELK.APP for the answers in question order (missing ones empty).
std::string app_file(const std::vector<std::string> &answers);

} // namespace replay
