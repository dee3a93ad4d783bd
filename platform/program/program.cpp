/*
 * Keeps answers as keys arrive and writes them out as labelled lines, in a screen form and a file
 * form. take fills them in the order asked; both writers follow FILE_LINES, whose order differs.
 * The buffer versions add no terminating zero, so callers must use the returned length.
 */
#include "program/program.h"

#include <cstring>

namespace program {

void Typing::take(unsigned char c)
{
    if (done >= ANSWERS)
        return;
    char *a = answers[done];
    size_t len = std::strlen(a);
    if (c == 13)
        done++;
    else if (c == 8) {
        if (len > 0)
            a[len - 1] = 0;
    } else if (c != 0 && len < (size_t)ANSWER_MAX) {
        // At length 79 the character takes index 79 and the zero index 80, the last; a full answer
        // drops further characters.
        a[len] = (char)c;
        a[len + 1] = 0;
    }
}

bool Typing::empty() const
{
    for (int i = 0; i < ANSWERS; i++)
        if (answers[i][0])
            return false;
    return true;
}

namespace {

int put(char *out, int n, const char *s)
{
    size_t k = std::strlen(s);
    std::memcpy(out + n, s, k);
    return n + (int)k;
}

} // namespace

int lines(const Typing &t, char *out)
{
    int n = 0;
    for (const FileLine &l : FILE_LINES) {
        n = put(out, n, l.label);
        // Unsigned, so that bytes from 128 up do not count as below 32.
        for (const unsigned char *p = (const unsigned char *)t.answers[l.answer]; *p; p++) {
            if (*p < 32 || *p == 127) {
                out[n++] = '^';
                // Byte 10 comes out as ^J, since 10 + 64 is 'J'.
                out[n++] = *p == 127 ? '?' : (char)(*p + 64);
            } else {
                out[n++] = (char)*p;
            }
        }
        out[n++] = '\n';
    }
    return n;
}

int file_bytes(const Typing &t, char *out)
{
    int n = 0;
    for (const FileLine &l : FILE_LINES) {
        n = put(out, n, l.label);
        for (const char *p = t.answers[l.answer]; *p; p++) {
            if (*p == '\n')
                out[n++] = '\r';
            out[n++] = *p;
        }
        n = put(out, n, "\r\n");
    }
    return n;
}

std::string lines(const Typing &t)
{
    char buf[LINES_MAX];
    return std::string(buf, (size_t)lines(t, buf));
}

std::string file_bytes(const Typing &t)
{
    char buf[FILE_MAX];
    return std::string(buf, (size_t)file_bytes(t, buf));
}

} // namespace program
