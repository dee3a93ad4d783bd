#include "host/failure.h"

#include "host/console.h"
#include "host/host.h"
#include "host/rescue_file.h"
#include "host/system.h"
#include "program/program.h"

#include <cstring>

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
    std::string text =
        failure_text(console, console::holds_answers() ? rescue_keep_answers() : "", console::reason_line());
    // The save is over; a signal from now on ends the run, text shown or not.
    system_end_save();
    showing = true;
    shower(program::TITLE, text);
}

void failure_shown_by(FailureShow show) { shower = show; }

std::string failure_text(const std::string &console, const std::string &kept, const std::string &reason)
{
    std::string text = console;
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    // The system's reason under the message, as standard error has it.
    text.insert(text.find('\n') + 1, reason);
    if (!kept.empty()) {
        text += "The answers are kept in " + kept + "\n";
        // Its file's twin beside it, answers-N.txt's VELK-N.APP.
        size_t name = kept.find_last_of("/\\") + 1;
        std::string n = kept.substr(name + std::strlen(ANSWERS_PREFIX));
        n.resize(n.size() - std::strlen(ANSWERS_SUFFIX));
        text += "Upload " + kept.substr(0, name) + program::RESCUE_PREFIX + n + program::RESCUE_SUFFIX + " instead of " +
                program::FILE_NAME + ".\n";
    }
    return text;
}

bool failure_showing() { return showing; }
