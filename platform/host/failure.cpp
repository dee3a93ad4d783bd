#include "host/failure.h"

#include "host/console.h"
#include "host/host.h"
#include "host/rescue_file.h"
#include "host/system.h"
#include "program/program.h"

#include <cstdlib>

namespace {

FailureShow shower = nullptr;
bool showing = false;

// The program ends through exit only after a failure, its message (and for
// a failed save the ten lines) out on the console. Shown where nobody reads
// standard output and a display can show it.
void report()
{
    if (!shower || !host::console_unseen())
        return;
    size_t n;
    const char *p = system_console_text(&n);
    std::string console(p, n);
    if (console.empty())
        return;
    std::string text = failure_text(console, console::holds_answers() ? rescue_keep_answers() : "");
    // The save is over; a signal from now on ends the run, text shown or not.
    system_end_save();
    showing = true;
    shower(program::TITLE, text);
}

} // namespace

void failure_shown_by(FailureShow show)
{
    // Registered when first asked for, after what the host and display set
    // up before it, so that it runs while they are still there.
    static bool registered = false;
    if (show && !registered)
        registered = std::atexit(report) == 0;
    shower = show;
}

std::string failure_text(const std::string &console, const std::string &kept)
{
    std::string text = console;
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    if (!kept.empty())
        text += "The answers are kept in " + kept + "\n";
    return text;
}

bool failure_showing() { return showing; }
