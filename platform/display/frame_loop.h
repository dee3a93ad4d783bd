// The frame loop behind display_pace and display_wait_key, for every backend
// that shows the picture on a screen of its own. The backend brings a clock,
// a present and a wait for its windowing system's events; the loop decides
// when each runs:
//   - a key that ended the last pace is presented first, so its echo shows
//     before the banner takes another pass;
//   - passes are handed out by the pacer a frame at a time, and between two
//     frames the loop presents and sleeps until the next one or a key;
//   - a frame that runs late still looks at the windowing system's events,
//     without a sleep: frame after slow frame must still take keys;
//   - a wait for a key first handles what the windowing system has queued,
//     then presents and sleeps with no deadline until a key is queued.
// The backend's calls are resolved by the linker, as the four calls of
// display.h are, not passed as pointers: the web page's wait is an
// asynchronous sleep (emscripten's Asyncify unwinds and rewinds the stack
// around it), which the page's build allows through direct calls only.
#pragma once
#include <cstdint>

namespace frame_loop {

// Starts the loop afresh: the pacer's frame grid from now, at wake_hz wakes
// a second. The backend calls it once its screen is up.
void start(int wake_hz);
// Animation passes handed out since start().
int64_t passes();
// Milliseconds to a deadline on now_us()'s clock, rounded up so that the
// wake never lands a hair before it; 0 once it has passed.
int timeout_to(int64_t deadline_us);

// --- what the backend brings ---------------------------------------------------

// Microseconds of a monotonic clock.
int64_t now_us();
// Sends what changed on the screen since the last present, if anything.
void present();
// Handles the events the windowing system has queued, without sleeping.
void poll_events();
// Sleeps until an event arrives or timeout_ms pass (-1: no limit; 0: only
// looks), then handles what came. It may return early, with no key queued.
void wait_events(int timeout_ms);

} // namespace frame_loop
