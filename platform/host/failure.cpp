#include "host/failure.h"

#include "host/console.h"
#include "host/host.h"
#include "host/rescue_file.h"
#include "host/system.h"
#include "program/program.h"

namespace {

FailureShow shower = nullptr;
bool showing = false;

} // namespace

void failure_report()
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

void failure_shown_by(FailureShow show) { shower = show; }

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
