// How a run ends, the same on every host.
#include "host/ending.h"

#include "host/answers.h"
#include "host/console.h"
#include "host/failure.h"
#include "host/rescue_file.h"
#include "host/save.h"
#include "host/system.h"
#include "machine/keyboard.h"
#include "program/program.h"
#include "reader/reader.h"

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

const ending::Shows *shows = nullptr;
bool awaiting = false;   // the closing screen waits for its key
bool closed = false;     // the window was closed on it, or under a notice
bool noticing = false;   // a notice is shown

constexpr const char *ASKING = "Press any key to save VELK.APP";
constexpr int SAVED_MS = 10000;

// The file's absolute path, from the current directory it was saved in.
std::string full_path(const char *name)
{
#ifdef _WIN32
    std::wstring wname;
    for (const char *p = name; *p; p++)
        wname += (wchar_t)(unsigned char)*p;
    wchar_t buf[32768];
    DWORD n = GetFullPathNameW(wname.c_str(), 32768, buf, nullptr);
    if (n == 0 || n >= 32768)
        return name;
    int k = WideCharToMultiByte(CP_UTF8, 0, buf, (int)n, nullptr, 0, nullptr, nullptr);
    std::string out(k, '\0');
    WideCharToMultiByte(CP_UTF8, 0, buf, (int)n, out.data(), k, nullptr, nullptr);
    return out;
#else
    std::string dir;
    for (size_t size = 4096; dir.empty() && size <= (1u << 20); size *= 4) {
        std::string buf(size, '\0');
        if (getcwd(buf.data(), buf.size()))
            dir = buf.c_str();
    }
    if (dir.empty())
        return name;
    return (dir == "/" ? "" : dir) + "/" + name;
#endif
}

// Text on the screen under the window's own title.
void notice(const std::string &text, int ms)
{
    shows->title(program::TITLE);
    shows->notice(text, ms);
}

// A failure's text stays until the user has seen it.
void show_failure(const char *, const std::string &text)
{
    reader::failure_shown(text);
    notice(text, -1);
}

} // namespace

void system_end_early()
{
    if (!answers_typed().empty())
        rescue_keep_answers();
    system_abort();
}

void system_window_closed()
{
    if (ending::window_closed())
        return;
    system_end_early();
}

void save::fail(const char *message, int err)
{
    std::string line = std::string(message) + "\n";
    errno = err;
    system_console_write(line.data(), line.size());
    answers_print();
    std::exit(1);
}

void save::abandon_at_exit()
{
    static bool registered = false;
    if (!registered)
        registered = std::atexit(abandon) == 0;
}

void save::finish()
{
    // Anything the program said during the save is its failure.
    if (console::save_failed())
        abandon();
    else
        commit();
}

namespace ending {

void shown_by(const Shows *s)
{
    shows = s;
    failure_shown_by(s ? show_failure : nullptr);
}

void closing_key_awaited()
{
    awaiting = true;
    if (shows)
        shows->title(ASKING);
}

bool window_closed()
{
    if (awaiting && !system_saving()) {
        // Any key would do; the program does not look at it. SDL says
        // close twice (the window's, then a quit): one key.
        if (!closed)
            kbd::push(0x1C0D);
        closed = true;
        return true;
    }
    if (noticing) {
        closed = true;
        return true;
    }
    return false;
}

bool notice_closed() { return closed; }

void saved(const char *name)
{
    awaiting = false;
#ifdef __EMSCRIPTEN__
    // The page hands the file over itself and says where it went.
    return;
#endif
    std::string line = "Saved " + full_path(name) + "\n";
    console::to_stderr(line);
    if (!shows || closed || !system_console_unseen())
        return;
    noticing = true;
    reader::saved_shown(line);
    notice(line, SAVED_MS);
    noticing = false;
}

} // namespace ending
