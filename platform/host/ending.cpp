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
#include "machine/teletype.h"
#include "machine/vga.h"
#include "program/program.h"
#include "reader/reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using ending::Why;

// Where the answers go besides the console.
enum class Keep {
    no,
    typed,  // a rescue file, unless nothing was typed
    unseen, // a rescue file where nobody may read the console
    always,
};

// Each reason's way to end, in the order of ending::Why.
struct Way {
    int status;
    bool at_once;      // host::quit: nothing registered runs, nothing allocates
    bool abandons;     // the save's new file goes first, the old one stays
    const char *tells; // a line on stderr
    const char *says;  // a line on the console (save_failed: the caller's)
    bool answers;      // the ten lines on the console after it
    Keep keep;
};
constexpr Way WAYS[] = {
    /* done */ {0, false, false, nullptr, nullptr, false, Keep::no},
    /* failed */ {1, false, false, nullptr, nullptr, false, Keep::no},
    /* save_failed */ {1, false, false, nullptr, nullptr, true, Keep::no},
    /* ended */ {1, true, false, nullptr, nullptr, false, Keep::typed},
    /* quietly */ {1, true, false, nullptr, nullptr, false, Keep::no},
    /* save_stuck */ {1, true, true, program::SAVE_GIVEN_UP, nullptr, false, Keep::always},
    /* display_lost */ {1, true, false, nullptr, "The display was lost.\n", true, Keep::unseen},
};
static_assert(sizeof WAYS / sizeof WAYS[0] == (int)Why::display_lost + 1);

void abandon_save();
void display_last();

// What runs at the end of a run that ends through exit, in order.
struct Step {
    void (*run)();
    bool on_error_only;
};
constexpr Step STEPS[] = {
    {abandon_save, true},         // the new file goes, the old one stays
    {failure_report, true},       // the failure's text where nobody reads stdout
    {display_last, false},        // the display's own last step
    {console::keep_if_lost, true}, // the answers stdout could not take
};

// Set by end before exit; a run that ends through exit without it is the
// program's own failure.
Why why_exit = Why::failed;
bool save_begun = false;
void (*last_step)() = nullptr;

void abandon_save()
{
    if (save_begun)
        save::abandon();
}

void display_last()
{
    if (last_step)
        last_step();
}

void run_steps()
{
    static bool ran = false;
    if (ran)
        return;
    ran = true;
    for (const Step &s : STEPS)
        if (why_exit != Why::done || !s.on_error_only)
            s.run();
}

// Armed at start and again by each display that shows the ending, so that
// the steps run before whatever its libraries registered while it opened,
// while they are still there; the first to run does them all.
void arm() { std::atexit(run_steps); }

const ending::Shows *shows = nullptr;
bool awaiting = false; // the closing screen waits for its key
bool closed = false;   // the window was closed on it, or under a notice
bool noticing = false; // a notice is shown

constexpr int SAVED_MS = 10000;

// In full screen the closing screen asks for its key in the picture: what
// the line covers is kept to be put back once the window is back.
bool full = false;
uint8_t *under = nullptr;

void ask_in_picture(bool ask)
{
    static uint8_t kept[sizeof vga::fb];
    if (ask && !under) {
        under = kept;
        std::memcpy(under, vga::fb, sizeof vga::fb);
        teletype::write_notice(program::ASK_TO_SAVE);
    } else if (!ask && under) {
        std::memcpy(vga::fb, under, sizeof vga::fb);
        vga::mark(0, 0, vga::W - 1, vga::H - 1);
        under = nullptr;
    }
}

// Text on the screen under the window's own title.
void notice(const std::string &text, int ms)
{
    if (shows->title)
        shows->title(program::TITLE);
    shows->notice(text, ms);
}

// A failure's text stays until the user has seen it.
void show_failure(const char *, const std::string &text)
{
    if (shows->failure) {
        shows->failure(text);
        return;
    }
    // The window stays until a key: the last line says so.
    std::string shown = text + "Press any key to close this window.\n";
    reader::failure_shown(shown);
    notice(shown, -1);
}

} // namespace

namespace ending {

void end(Why why, const char *message, int err)
{
    if (why == Why::display_lost) {
        // What the user was being shown said it all already.
        if (failure_showing())
            why = Why::quietly;
        // The answers are going to the file: the run ends as it would have.
        else if (system_saving()) {
            system_end_save();
            host::quit(0);
        }
        // Saved: the answers are in the file, and the line saying where went
        // to stderr already.
        else if (holding::saved())
            host::quit(0);
    }
    const Way &w = WAYS[(int)why];
    if (w.tells)
        console::to_stderr(w.tells, std::strlen(w.tells));
    if (w.abandons)
        save::abandon();
    if (why == Why::save_failed) {
        std::string line = std::string(message) + "\n";
        // The reason the console writes after it is err, not ours.
        errno = err;
        system_console_write(line.data(), line.size());
    } else if (w.says) {
        system_console_write(w.says, std::strlen(w.says));
    }
    if (w.answers)
        answers_print();
    if (w.keep == Keep::always || (w.keep == Keep::typed && !answers_typed().empty()) ||
        (w.keep == Keep::unseen && (host::console_unseen() || console::stdout_lost())))
        rescue_keep_answers();
    if (w.at_once)
        host::quit(w.status);
    why_exit = why;
    std::exit(w.status);
}

void start() { arm(); }

void at_end(void (*step)()) { last_step = step; }

void from_outside()
{
    switch (holding::ending_came()) {
    case holding::Ending::held:
        return;
    case holding::Ending::after_save:
        end(Why::quietly);
    case holding::Ending::before_save:
        end(Why::ended);
    }
}

void save_stuck()
{
    // Over meanwhile: its end quits.
    if (system_saving())
        end(Why::save_stuck);
}

void shown_by(const Shows *s)
{
    if (s)
        arm();
    shows = s;
    failure_shown_by(s ? show_failure : nullptr);
}

void closing_key_awaited()
{
    awaiting = true;
    if (shows && shows->title)
        shows->title(program::ASK_TO_SAVE);
    ask_in_picture(full);
}

void full_screen(bool on)
{
    full = on;
    if (awaiting && !system_saving())
        ask_in_picture(on);
}

void window_closed()
{
    if (awaiting && !system_saving()) {
        // Any key would do; the program does not look at it. SDL says
        // close twice (the window's, then a quit): one key.
        if (!closed)
            kbd::push(0x1C0D);
        closed = true;
        return;
    }
    if (noticing) {
        closed = true;
        return;
    }
    end(Why::ended);
}

bool notice_closed() { return closed; }

void saved(const char *name)
{
    awaiting = false;
    under = nullptr;
    std::string path = host::full_path(name);
    if (path.empty())
        return;
    std::string line = "Saved " + path + "\n";
    console::to_stderr(line);
    if (!shows || !shows->notice || closed || !host::console_unseen())
        return;
    noticing = true;
    reader::saved_shown(line);
    notice(line, SAVED_MS);
    noticing = false;
}

} // namespace ending

void save::abandon_at_exit() { save_begun = true; }

void save::finish()
{
    // Anything the program said during the save is its failure.
    if (console::save_failed())
        abandon();
    else
        commit();
}
