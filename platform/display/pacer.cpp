// Pacing of the banner's animation passes: a fixed rate, handed out a frame
// at a time (see pacer.h).
#include "display/pacer.h"

Pacer::Pacer(int pass_rate, int frame_hz) : pass_rate_(pass_rate), frame_hz_(frame_hz) {}

void Pacer::start(int64_t now_us)
{
    start_us_ = now_us;
    frame_ = -1;
    left_ = 0;
}

int64_t Pacer::due_before(int64_t frame) const
{
    return frame * pass_rate_ / frame_hz_;
}

bool Pacer::take_pass(int64_t now_us)
{
    int64_t t = now_us - start_us_;
    if (t < 0)
        t = 0;  // a clock that stepped back must not stall the banner
    int64_t frame = t * frame_hz_ / 1000000;
    if (frame != frame_) {
        // A new frame gets its own share only; frames slept through are lost.
        left_ = due_before(frame + 1) - due_before(frame);
        frame_ = frame;
    }
    if (left_ == 0)
        return false;
    left_--;
    passes_++;
    return true;
}

int64_t Pacer::next_frame_us() const
{
    // Rounded up, so the wake never lands a hair before the frame begins.
    return start_us_ + ((frame_ + 1) * 1000000 + frame_hz_ - 1) / frame_hz_;
}
