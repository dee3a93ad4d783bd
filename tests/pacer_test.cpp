// The banner's pacing: a fixed rate handed out per display frame, no bursts.
#include "display/pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes every pass the pacer allows at now; how many there were.
int take_all(Pacer &p, int64_t now)
{
    int n = 0;
    while (p.take_pass(now))
        n++;
    return n;
}

} // namespace

TEST(Pacer, SecondOfWakesAtEachFrame)
{
    struct Case {
        int rate, hz;
        int min_per_frame, max_per_frame;
    } cases[] = {{Pacer::PASS_RATE, Pacer::FRAME_HZ, 5, 5}, {100, 60, 1, 2}, {300, 50, 6, 6}, {30, 60, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.hz));
        Pacer p(c.rate, c.hz);
        const int64_t start = 123456789;
        p.start(start);
        int64_t now = start;
        int wakes = 0;
        while (now < start + 1000000) {
            int n = take_all(p, now);
            EXPECT_GE(n, c.min_per_frame);
            EXPECT_LE(n, c.max_per_frame);
            int64_t next = p.next_frame_us();
            ASSERT_GT(next, now);
            // Not a hair early: one microsecond before the wake, nothing new.
            EXPECT_EQ(take_all(p, next - 1), 0);
            now = next;
            wakes++;
        }
        EXPECT_EQ(wakes, c.hz);
        EXPECT_EQ(p.passes(), c.rate);
    }
}

// Short runs of wakes at the default rate: the passes each wake is handed
// and, where given, the next wake's time; the count is their sum.
TEST(Pacer, Wakes)
{
    struct Wake {
        int64_t now;
        int passes;
        int64_t next = -1;
    };
    struct Case {
        const char *name;
        int64_t start;
        std::vector<Wake> wakes;
    } cases[] = {
        // Two seconds asleep (a stopped process): one frame's share, then the
        // next wake a frame later.
        {"stall gives one frame, not a burst", 0, {{0, 5}, {2000000, 5, 2000000 + 16667}, {2000000 + 16667, 5}}},
        // A key wakes the wait in the middle of a frame whose passes have run:
        // the caller presents and sleeps on, no extra passes.
        {"waking mid-frame gives nothing more", 1000, {{1000, 5}, {2000, 0}, {9000, 0}, {17000, 0}, {1000 + 16667, 5}}},
        {"clock before the start", 5000000, {{4000000, 5}, {5000000, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pacer p;
        p.start(c.start);
        int64_t sum = 0;
        for (const Wake &w : c.wakes) {
            EXPECT_EQ(take_all(p, w.now), w.passes) << "at " << w.now;
            if (w.next >= 0) {
                EXPECT_EQ(p.next_frame_us(), w.next) << "after " << w.now;
            }
            sum += w.passes;
        }
        EXPECT_EQ(p.passes(), sum);
    }
}
