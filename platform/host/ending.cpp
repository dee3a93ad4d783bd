// How a run ends, the same on every host.
#include "host/ending.h"

#include "host/answers.h"
#include "host/console.h"
#include "host/failure.h"
#include "host/holding.h"
#include "host/host.h"
#include "host/rescue_file.h"
#include "host/save.h"
#include "host/system.h"
#include "machine/keyboard.h"
#include "program/program.h"
#include "reader/reader.h"

#include <cerrno>
#include <cstdlib>

namespace {

const ending::Shows *shows = nullptr;
bool awaiting = false;   // the closing screen waits for its key
bool closed = false;     // the window was closed on it, or under a notice
bool noticing = false;   // a notice is shown

constexpr const char *ASKING = "Press any key to save VELK.APP";
constexpr int SAVED_MS = 10000;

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
    host::quit(1);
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

void from_outside()
{
    switch (holding::ending_came()) {
    case holding::Ending::held:
        return;
    case holding::Ending::after_save:
        host::quit(1);
    case holding::Ending::before_save:
        system_end_early();
    }
}

void save_stuck()
{
    // Over meanwhile: its end quits.
    if (!system_saving())
        return;
    static const char said[] = "VELK.APP: the save was given up, as it took nothing for three seconds\n";
    console::to_stderr(said, sizeof said - 1);
    save::abandon();
    rescue_keep_answers();
    host::quit(1);
}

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
    std::string path = host::full_path(name);
    if (path.empty())
        return;
    std::string line = "Saved " + path + "\n";
    console::to_stderr(line);
    if (!shows || closed || !host::console_unseen())
        return;
    noticing = true;
    reader::saved_shown(line);
    notice(line, SAVED_MS);
    noticing = false;
}

} // namespace ending
