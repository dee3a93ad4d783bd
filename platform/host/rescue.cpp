// The answers so far, from the keys the program has taken (its editor keeps
// the one being typed to itself), in the form the program prints them.
#include "host/rescue.h"

#include "host/answers.h"
#include "host/console.h"
#include "host/failure.h"
#include "host/holding.h"
#include "host/host.h"
#include "host/rescue_file.h"
#include "host/system.h"
#include "program/program.h"

void rescue_display_lost()
{
    // What the user was being shown said it all already.
    if (failure_showing())
        host::quit(1);
    if (system_saving()) {
        system_end_save();
        host::quit(0);
    }
    // Saved: the answers are in the file, and the line saying where went
    // to stderr already.
    if (holding::saved())
        host::quit(0);
    static const char lost[] = "The display was lost.\n";
    system_console_write(lost, sizeof lost - 1);
    answers_print();
    // No box can say so now; where nobody may read them, a file keeps the
    // answers all the same.
    if (host::console_unseen() || console::stdout_lost())
        rescue_keep_answers();
    host::quit(1);
}
