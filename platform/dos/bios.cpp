// bioskey, getch and putch over the key queue and the display backend.
#include <bios.h>
#include <conio.h>

#include "display/display.h"
#include "host/answers.h"
#include "host/ending.h"
#include "host/system.h"
#include "machine/cp437.h"
#include "machine/keyboard.h"

int bioskey(int cmd)
{
    uint16_t k;
    switch (cmd & 0xEF) {
    case 0:
        while (!kbd::peek(&k))
            display_wait_key();
        kbd::pop(&k);
        answers_take(k);
        return k;
    case 1:
        if (!kbd::peek(&k)) {
            display_pace();
            if (!kbd::peek(&k))
                return 0;
        }
        return k ? k : -1;
    default:
        return 0;
    }
}

// The program reads the console once, for the key that closes its last
// screen; what follows is the save (program/program.h).
int getch()
{
    // An extended key arrives as 0, then its scan code on the next call.
    static int pending = -1;
    if (pending >= 0) {
        int c = pending;
        pending = -1;
        return c;
    }
    ending::closing_key_awaited();
    int k = bioskey(0);
    system_begin_save();
    if ((k & 0xFF) == 0 && (k >> 8) != 0)
        pending = (k >> 8) & 0xFF;
    return k & 0xFF;
}

int putch(int c)
{
    // The console stand-in speaks UTF-8; line ends pass as they are.
    uint32_t u = (c == '\n' || c == '\r') ? (uint32_t)c : cp437::to_unicode((uint8_t)c);
    char out[3];
    system_console_write(out, cp437::to_utf8(u, out));
    return c & 0xFF;
}
