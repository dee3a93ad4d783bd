// Rescue files under the user's data folder.
#include "host/rescue_file.h"

#include "host/answers.h"
#include "host/console.h"
#include "host/host.h"
#include "host/system.h"
#include "machine/cp437.h"
#include "program/program.h"

#include <cerrno>
#include <cstring>

namespace {

// Appends s to the path being built at *n; false when it does not fit.
bool append(char *path, size_t *n, const char *s)
{
    size_t k = std::strlen(s);
    if (*n + k + 1 > RESCUE_PATH_MAX)
        return false;
    std::memcpy(path + *n, s, k + 1);
    *n += k;
    return true;
}

bool name(char *path, const char *folder, const RescuePart &p, int number)
{
    char digits[12];
    int d = sizeof digits - 1;
    digits[d] = 0;
    do
        digits[--d] = (char)('0' + number % 10);
    while ((number /= 10) > 0);
    size_t n = 0;
    const char sep[2] = {host::SEPARATOR, 0};
    return append(path, &n, folder) && append(path, &n, sep) && append(path, &n, p.prefix) &&
           append(path, &n, digits + d) && append(path, &n, p.suffix);
}

// A line on stderr: said, then the kept file's path.
void say_kept(const char *said, const char *path)
{
    console::to_stderr(said, std::strlen(said));
    console::to_stderr(path, std::strlen(path));
    console::to_stderr("\n", 1);
}

// No rescue file could be made: stderr says why and gets the answers, unless
// the console gave it them already; stdout, where nobody may be reading it
// as a terminal, gets them too unless it holds them.
void say_lost(const char *folder, int e, const char *lines, size_t size)
{
    const char *none = folder[0] ? "" : host::no_rescue_folder();
    if (!none)
        return;
    const char *head = "The answers could not be kept in a file: ";
    console::to_stderr(head, std::strlen(head));
    if (!folder[0]) {
        console::to_stderr(none, std::strlen(none));
    } else {
        console::to_stderr(folder, std::strlen(folder));
        if (e != 0) {
            console::to_stderr(": ", 2);
            const char *words = host::reason(e);
            console::to_stderr(words, std::strlen(words));
        }
    }
    console::to_stderr("\n", 1);
    bool shown = console::holds_answers();
    if (!shown || !console::stdout_lost())
        console::to_stderr(lines, size);
    if (!shown && !console::stdout_lost() && host::console_unseen())
        console::to_stdout(lines, size);
}

} // namespace

bool rescue_write(const char *folder, const RescuePart *parts, int count, char *path)
{
    errno = 0;
    if (!folder[0] || count < 1 || count > 2 || !host::make_folder(folder))
        return false;
    char made[2][RESCUE_PATH_MAX];
    for (int number = 1; number <= 9999; number++) {
        // Each created here or not at all, so an earlier file is never
        // replaced; a number with any of them taken is passed over.
        int i = 0;
        host::Made m = host::Made::FAILED;
        for (; i < count && i < 2; i++) {
            if (!name(made[i], folder, parts[i], number))
                break;
            m = host::create_new(made[i], parts[i].bytes, parts[i].size);
            if (m != host::Made::MADE)
                break;
        }
        if (i == count) {
            std::memcpy(path, made[0], RESCUE_PATH_MAX);
            return true;
        }
        int e = errno;
        for (int j = 0; j < i; j++)
            host::remove(made[j]);
        errno = e;
        if (m != host::Made::EXISTS)
            return false;
    }
    return false;
}

const char *rescue_keep_answers()
{
    static bool done = false;
    static char path[RESCUE_PATH_MAX];
    if (done)
        return path;
    done = true;
    path[0] = 0;
    // Nothing typed: nothing to keep, whatever ended the run.
    const program::Typing &typed = answers_typed();
    if (typed.empty())
        return path;
    // The lines in UTF-8, as the program's putch gives them the console.
    static char cp437_lines[program::LINES_MAX], lines[3 * program::LINES_MAX], file[program::FILE_MAX];
    int n = program::lines(typed, cp437_lines), size = 0;
    for (int i = 0; i < n; i++) {
        unsigned char c = (unsigned char)cp437_lines[i];
        size += cp437::to_utf8(c == '\n' ? (uint32_t)c : cp437::to_unicode(c), lines + size);
    }
    RescuePart parts[2] = {{ANSWERS_PREFIX, ANSWERS_SUFFIX, lines, (size_t)size},
                           {program::RESCUE_PREFIX, program::RESCUE_SUFFIX, file, (size_t)program::file_bytes(typed, file)}};
    if (!rescue_write(host::rescue_folder(), parts, 2, path)) {
        say_lost(host::rescue_folder(), errno, lines, (size_t)size);
        path[0] = 0;
        return path;
    }
    say_kept("The answers are kept in ", path);
    return path;
}

bool rescue_keep_old(const char *bytes, size_t size, const char *why)
{
    char path[RESCUE_PATH_MAX];
    RescuePart part = {program::OLD_PREFIX, program::RESCUE_SUFFIX, bytes, size};
    if (size > KEPT_OLD_MAX || !rescue_write(host::rescue_folder(), &part, 1, path))
        return false;
    const char *said[] = {program::FILE_NAME, " is written in place, as ", why, "; the old one is kept in "};
    for (const char *s : said)
        console::to_stderr(s, std::strlen(s));
    console::to_stderr(path, std::strlen(path));
    console::to_stderr("\n", 1);
    return true;
}
