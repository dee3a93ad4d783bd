// Runs a program with standard output a terminal whose output is stopped,
// as Ctrl+S stops it, and never started again: a write there waits for
// ever. The terminal's other side stays open, in the program too, so it
// never hangs up.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    int master, slave;
    if (argc < 2 || openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || tcflow(slave, TCOOFF) != 0 ||
        dup2(slave, 1) != 1)
        return 127;
    close(slave);
    execvp(argv[1], argv + 1);
    return 127;
}
