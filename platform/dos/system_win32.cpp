// Ending the run from outside, on Windows: Ctrl+C, Ctrl+Break and the close
// of an attached console, logoff and shutdown; and a console for the
// failure messages when the program was started from one.
#include "dos/system.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A GUI program gets no standard streams from the console it was started
// in: it takes that console's, unless its output was redirected.
struct ParentConsole {
    ParentConsole()
    {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN)
            return;
        if (!AttachConsole(ATTACH_PARENT_PROCESS))
            return;
        // The console stand-in writes UTF-8.
        SetConsoleOutputCP(CP_UTF8);
        if (!std::freopen("CONOUT$", "w", stdout))
            return;
        HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        if (!err || err == INVALID_HANDLE_VALUE || GetFileType(err) == FILE_TYPE_UNKNOWN)
            std::freopen("CONOUT$", "w", stderr);
    }
} parent_console;

BOOL WINAPI on_console_event(DWORD)
{
    // Every event that reaches us ends the run; this runs on a thread of its
    // own, so nothing of the program's state is touched.
    TerminateProcess(GetCurrentProcess(), 1);
    return TRUE;
}

} // namespace

void system_trap_signals()
{
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void system_abort()
{
    std::_Exit(1);
}
