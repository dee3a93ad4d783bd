// The answers so far, from the keys the program has taken (its editor keeps
// the one being typed to itself), in the form the program prints them.
#include "host/rescue.h"

#include "dos/bios_line.h"
#include "host/failure.h"
#include "host/rescue_file.h"
#include "host/system.h"
#include "machine/cp437.h"
#include "program/program.h"

#include <unistd.h>

void rescue_display_lost()
{
    // What the user was being shown said it all already.
    if (failure_showing())
        _exit(1);
    if (system_saving()) {
        system_end_save();
        _exit(0);
    }
    static const char lost[] = "The display was lost.\n";
    system_console_write(lost, sizeof lost - 1);
    // In UTF-8, as the program's putch gives the console its lines.
    for (unsigned char c : program::lines(bios_typed())) {
        char out[3];
        uint32_t u = c == '\n' ? (uint32_t)c : cp437::to_unicode(c);
        system_console_write(out, cp437::to_utf8(u, out));
    }
    // No box can say so now; a file keeps the answers all the same.
    rescue_keep_lines();
    _exit(1);
}
