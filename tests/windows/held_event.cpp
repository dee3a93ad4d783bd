// Ctrl+C during the save, in a console of wine's: the host's handler holds
// the event until the save is over, and the run ends then. The save here
// is the program's: begun, a file written beside VELK.APP, ended; between,
// the event comes and the save goes on for a while. Prints what happened;
// status 1 from the held event.
#include "host/holding.h"
#include "host/start.h"
#include "host/system.h"

#include <windows.h>

#include <cstdio>

int main(int argc, char **argv)
{
    host::start(argc, argv);
    if (!GetConsoleWindow() && !AllocConsole())
        return 3;
    system_begin_save();
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        return 4;
    for (int i = 0; i < 5000 && !holding::held(); i++)
        Sleep(1);
    if (!holding::held())
        return 5;
    // The handler has the event: a handler that does not wait ends the
    // process within this.
    Sleep(500);
    if (FILE *f = std::fopen("VELK.APP", "wb")) {
        std::fputs("Handle:held\r\n", f);
        std::fclose(f);
    }
    std::fprintf(stderr, "the save went on\n");
    std::fflush(stderr);
    system_end_save();
    return 0;
}
