// Process-level services: ending the run from outside the program.
#pragma once

// From now on SIGINT, SIGTERM and SIGHUP end the run at once with status 1.
void system_trap_signals();
// Ends the run at once with status 1, as when the window is closed: no
// application file is written and an existing one stays untouched.
[[noreturn]] void system_abort();
