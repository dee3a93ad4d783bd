/*
 * Builds the ten answers from single keys, writes them out as printed lines or as file bytes, and
 * parses file bytes back. Both writers and the parser walk FILE_LINES, which keeps labels and
 * order in step. The writers that fill a caller's buffer allocate nothing and check no bounds: out
 * must hold LINES_MAX or FILE_MAX bytes. The std::string overloads supply such a buffer.
 */
#include "program/program.h"

#include <cstring>

namespace program {

void Typing::take(unsigned char c)
{
    // After the tenth Enter done equals ANSWERS, and further keys change nothing.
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
        // len is at most 79 here, so the new terminator lands at index 80 at the latest, the
        // array's last.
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

bool control_shown(unsigned char c, char out[2])
{
    if (c >= 32 && c != 127)
        return false;
    out[0] = '^';
    // Esc is 27, and 27 + 64 = 91 is '[', giving "^[".
    out[1] = c == 127 ? '?' : (char)(c + 64);
    return true;
}

int lines(const Typing &t, char *out)
{
    int n = 0;
    for (const FileLine &l : FILE_LINES) {
        n = put(out, n, l.label);
        for (const unsigned char *p = (const unsigned char *)t.answers[l.answer]; *p; p++) {
            if (control_shown(*p, out + n))
                n += 2;
            else
                out[n++] = (char)*p;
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
            // A typed newline takes two bytes, which is why FILE_MAX allows twice ANSWER_MAX for
            // each answer.
            if (*p == '\n')
                out[n++] = '\r';
            out[n++] = *p;
        }
        n = put(out, n, "\r\n");
    }
    return n;
}

// On failure the answers read before the fault stay in out; on success fault and line are not
// touched.
bool read_file_bytes(const std::string &bytes, FileRead *out)
{
    size_t at = 0;
    int line = 1;
    auto fault = [&](const std::string &what, int where) {
        out->fault = what;
        out->line = where;
        return false;
    };
    size_t nul = bytes.find('\0');
    if (nul != std::string::npos) {
        for (size_t i = 0; i < nul; i++)
            line += bytes[i] == '\n';
        return fault("binary: a NUL byte at byte " + std::to_string(nul + 1), line);
    }
    for (int i = 0; i < ANSWERS; i++) {
        const char *label = FILE_LINES[i].label;
        // Only the first label can fail here, as on an empty file: each later one was matched when
        // the answer before it ended.
        if (bytes.compare(at, std::strlen(label), label) != 0)
            return fault(std::string("not the line \"") + label + "\"", line);
        at += std::strlen(label);
        std::string &answer = out->answers[i];
        answer.clear();
        // The line an answer went on to after a CR LF: where the fault most
        // likely is when the answer goes wrong after it.
        int went_on = 0;
        const std::string next = i + 1 < ANSWERS ? FILE_LINES[i + 1].label : "";
        auto misread = [&](const std::string &what) {
            return went_on && !next.empty() ? fault("not the line \"" + next + "\"", went_on) : fault(what, line);
        };
        for (;;) {
            if (at >= bytes.size())
                return misread("no CR LF at its end");
            char c = bytes[at];
            if (c == '\n')
                return fault("a line end without CR (LF alone)", line);
            if (c == '\r') {
                if (at + 1 >= bytes.size() || bytes[at + 1] != '\n')
                    return fault("a CR without LF", line);
                at += 2;
                line++;
                // The last answer has no next label, so only a CR LF at the very end of the file
                // closes it.
                if (next.empty() ? at == bytes.size() : bytes.compare(at, next.size(), next) == 0)
                    break;
                if (at == bytes.size())
                    return fault("the file ends after " + std::to_string(i + 1) + " of the ten lines", line);
                if (!went_on)
                    went_on = line;
                // A CR LF inside an answer counts as one character towards ANSWER_MAX.
                c = '\n';
            } else {
                at++;
            }
            // Tested before appending, so exactly 80 characters still pass.
            if (answer.size() == (size_t)ANSWER_MAX)
                return misread("longer than an answer can be (" + std::to_string(ANSWER_MAX) + " characters)");
            answer += c;
        }
    }
    return true;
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
