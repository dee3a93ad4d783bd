// The answers so far, from the program's record and from the keys it has
// taken for the answer still being typed (its editor keeps that to itself).
#include "host/rescue.h"

#include "dos/bios_line.h"
#include "host/failure.h"
#include "host/rescue_file.h"
#include "host/system.h"

#include <cstring>
#include <unistd.h>

// The program's record, and its own console copy of the file's lines.
extern char handle[81], real_name[81], refs[3][81], boardname[81], voice_number[81], boardnumber[81],
    contribute[81], affils[81];
void show_app(void);

void rescue_display_lost()
{
    // What the user was being shown said it all already.
    if (failure_showing())
        _exit(1);
    if (system_saving()) {
        system_end_save();
        _exit(0);
    }
    // The fields in the order the questions fill them: the one being typed
    // gets what its editor holds, as Enter would have given it.
    char *asked[10] = {handle, real_name, refs[0], refs[1], refs[2], voice_number, boardname, boardnumber,
                       contribute, affils};
    int done;
    const char *typing = bios_line(&done);
    if (done < 10)
        std::strcpy(asked[done], typing);
    static const char lost[] = "The display was lost.\n";
    system_console_write(lost, sizeof lost - 1);
    show_app();
    // No box can say so now; a file keeps the answers all the same.
    rescue_keep_lines();
    _exit(1);
}
