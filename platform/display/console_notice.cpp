/*
 * Draws the notice once, then alternates presenting and waiting until a key is queued, closed()
 * returns true or the deadline passes.
 */
#include "display/console_notice.h"

#include "display/frame_loop.h"
#include "machine/keyboard.h"
#include "machine/teletype.h"

namespace console_notice {

void show(const std::string &text, int ms, bool (*closed)())
{
    teletype::write_notice(text);
    kbd::clear();
    int64_t end = ms < 0 ? -1 : frame_loop::now_us() + (int64_t)ms * 1000;
    while (kbd::count() == 0 && !closed()) {
        frame_loop::present();
        int timeout = end < 0 ? -1 : frame_loop::timeout_to(end);
        if (timeout == 0)
            break;
        frame_loop::wait_events(timeout);
    }
    // Discards the key that ended the notice, so the program does not take it as input.
    kbd::clear();
}

} // namespace console_notice
