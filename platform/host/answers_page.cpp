// The web page's rescue: it has no files that outlive it, so the page keeps
// the answers typed so far in its own storage and, on the next visit, hands
// them back as the keys that type them again. Each answer ends with its
// Enter; the program takes only a key's character (program/program.h), so
// these keys give the same answers, and VELK.APP the same bytes.
#include "host/answers.h"
#include "machine/keyboard.h"

#include <emscripten.h>

extern "C" {

// The keys that retype the answers so far, as a string (an answer holds no
// 0); empty when nothing is typed. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char *velk_web_answers()
{
    static char keys[program::ANSWERS * (program::ANSWER_MAX + 1) + 1];
    const program::Typing &t = answers_typed();
    int len = 0;
    if (!t.empty())
        for (int i = 0; i <= t.done && i < program::ANSWERS; i++) {
            for (const char *c = t.answers[i]; *c; c++)
                keys[len++] = *c;
            if (i < t.done)
                keys[len++] = '\r';
        }
    keys[len] = 0;
    return keys;
}

// Queues kept keys for the program to take, a carriage return as Enter's.
EMSCRIPTEN_KEEPALIVE void velk_web_retype(const unsigned char *keys, int n)
{
    for (int i = 0; i < n; i++)
        kbd::push(keys[i] == '\r' ? 0x1C0D : keys[i]);
}

} // extern "C"
