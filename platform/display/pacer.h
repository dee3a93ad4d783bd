// Pacing of the banner's animation passes, for the frame loop of every
// backend with a screen (frame_loop.h). Free of any windowing system's library: the caller
// brings the clock (microseconds of any monotonic clock) and does the
// sleeping.
//
// The program's key wait runs one pass (a noise pixel plus the title) per
// status check and would run flat out. On the machines it was written for a
// pass cost a few milliseconds of stroked text, so the noise crept into the
// banner at a few hundred pixels a second and took minutes to speckle it. We
// run PASS_RATE = 300 passes a second: that period look, and exactly 5 passes
// per 60 Hz frame (10 per 30 Hz one), so every frame gets the same share and
// nothing beats against the refresh.
//
// Passes are handed out per frame of the caller's wake rate (FRAME_HZ, a
// 60 Hz display's, unless the caller asks for fewer wakes): the first check
// in a frame gets that frame's passes at once, after which the caller
// presents and sleeps until the next frame, so it wakes at most that many
// times a second however many passes run. Frames that were missed (a
// stall, a suspended process) are dropped rather than caught up, so there is
// never a burst of noise afterwards.
#pragma once
#include <cstdint>

class Pacer {
public:
    static constexpr int PASS_RATE = 300;
    static constexpr int FRAME_HZ = 60;

    explicit Pacer(int pass_rate = PASS_RATE, int frame_hz = FRAME_HZ);

    // Starts the frame grid at now.
    void start(int64_t now_us);
    // True if one more pass may run now (and counts it as run).
    bool take_pass(int64_t now_us);
    // When the next frame starts, relative to the grid's start; the caller
    // sleeps until then (or until a key) once take_pass() said no.
    int64_t next_frame_us() const;
    // Passes handed out so far.
    int64_t passes() const { return passes_; }

private:
    // Passes due in frames 0 .. frame-1 together.
    int64_t due_before(int64_t frame) const;

    int pass_rate_, frame_hz_;
    int64_t start_us_ = 0;
    int64_t frame_ = -1;  // the frame whose passes are being handed out
    int64_t left_ = 0;    // passes of that frame still to hand out
    int64_t passes_ = 0;
};
