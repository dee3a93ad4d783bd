// display_pace and display_wait_key over the backend's clock, present and
// event wait (see frame_loop.h).
#include "display/frame_loop.h"
#include "display/display.h"
#include "display/pacer.h"
#include "machine/keyboard.h"

namespace {

Pacer pacer;
bool key_taken = false; // a key ended the last pace: show its echo first

} // namespace

int frame_loop::timeout_to(int64_t deadline_us)
{
    int64_t left = deadline_us - now_us();
    return left <= 0 ? 0 : (int)((left + 999) / 1000);
}

namespace frame_loop {

void start(int wake_hz)
{
    pacer = Pacer(Pacer::PASS_RATE, wake_hz);
    pacer.start(now_us());
    key_taken = false;
}

int64_t passes() { return pacer.passes(); }

} // namespace frame_loop

// Events are looked at only while sleeping: each look costs the windowing system a
// system call or more, and the passes between two sleeps take microseconds.
void display_pace()
{
    if (key_taken) {
        frame_loop::present();
        key_taken = false;
    }
    while (kbd::count() == 0) {
        if (pacer.take_pass(frame_loop::now_us()))
            return;
        frame_loop::present();
        frame_loop::wait_events(frame_loop::timeout_to(pacer.next_frame_us()));
    }
    key_taken = true;
}

void display_wait_key()
{
    frame_loop::poll_events();
    while (kbd::count() == 0) {
        frame_loop::present();
        frame_loop::wait_events(-1);
    }
    key_taken = true;
}
