#include "host/answers.h"

#include "host/system.h"
#include "machine/cp437.h"

#include <atomic>

namespace {

// Two copies, the one shown always whole: a signal handler may read it at
// any moment.
program::Typing typed[2];
std::atomic<int> shown{0};

} // namespace

void answers_take(uint16_t key)
{
    int next = 1 - shown.load();
    typed[next] = typed[shown.load()];
    typed[next].take(key & 0xFF);
    shown.store(next);
}

const program::Typing &answers_typed()
{
    return typed[shown.load()];
}

void answers_print()
{
    // In UTF-8, as putch gives the console the program's own.
    for (unsigned char c : program::lines(answers_typed())) {
        char out[3];
        system_console_write(out, cp437::to_utf8(c == '\n' ? (uint32_t)c : cp437::to_unicode(c), out));
    }
}
