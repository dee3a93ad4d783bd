// The whole program fed arbitrary key sequences: every answer stays within
// 80 characters and free of 8 and 13, the record holds what the replay
// tests' model of the line editor makes of the same keys, and VELK.APP holds
// exactly the bytes the model's file gives.
#include "fuzz_display.h"
#include "host/start.h"
#include "replay_model.h"

#include <conio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

int velk_main();

extern char handle[81], real_name[81], refs[3][81], boardname[81], voice_number[81],
    boardnumber[81], contribute[81], affils[81];

namespace {

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "editor_fuzz: %s\n", what.c_str());
    std::abort();
}

std::string shown(const std::string &s)
{
    std::string out;
    for (unsigned char c : s) {
        char b[8];
        std::snprintf(b, sizeof b, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
        out += b;
    }
    return out;
}

char scratch[] = "/tmp/velk-fuzz-XXXXXX";

void remove_scratch()
{
    unlink("VELK.APP");
    rmdir(scratch);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    host::start(0, nullptr);
    fuzz_signals_to_libfuzzer();
    // Each run writes VELK.APP in the current directory: give it one of its own.
    if (!mkdtemp(scratch) || chdir(scratch) != 0)
        fail("no scratch directory");
    std::atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_feed(data, size);
    unlink("VELK.APP");
    if (velk_main() != 0)
        fail("the run did not end with status 0");

    // Keys up to Enter make one answer, by the model's rules.
    const std::vector<uint16_t> &keys = fuzz_keys_given();
    std::vector<std::string> answer(10);
    size_t k = 0;
    for (int q = 0; q < 10; q++, k++)
        for (;; k++) {
            if (k == keys.size())
                fail("the program finished a question without its Enter");
            if (replay::edit(answer[q], keys[k]))
                break;
        }
    if (keys.size() != k + 1)
        fail("the closing screen took " + std::to_string(keys.size() - k) + " keys, not one");
    // An extended closing key leaves its scan code for the next getch; take
    // it, so that the next run starts as a new process would.
    if ((keys[k] & 0xFF) == 0 && (keys[k] >> 8) != 0 && getch() != keys[k] >> 8)
        fail("getch lost the closing key's scan code");

    // Questions in screen order, with the field each one fills.
    const char *field[10] = {handle, real_name, refs[0], refs[1], refs[2],
                             voice_number, boardname, boardnumber, contribute, affils};
    for (int q = 0; q < 10; q++) {
        std::string got(field[q]);
        if (got.size() > 80)
            fail("answer " + std::to_string(q + 1) + " is " + std::to_string(got.size()) + " long");
        if (got.find_first_of(std::string("\x08\x0d", 2)) != std::string::npos)
            fail("answer " + std::to_string(q + 1) + " holds 8 or 13");
        if (got != answer[q])
            fail("answer " + std::to_string(q + 1) + " is \"" + shown(got) + "\", the model says \"" +
                 shown(answer[q]) + "\"");
    }

    const std::string want = replay::app_file(answer);
    std::ifstream f("VELK.APP", std::ios::binary);
    std::ostringstream got;
    got << f.rdbuf();
    if (got.str() != want)
        fail("VELK.APP is \"" + shown(got.str()) + "\", the model says \"" + shown(want) + "\"");
    return 0;
}
