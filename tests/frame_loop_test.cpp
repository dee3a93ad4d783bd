// The frame loop against a host of the test's making: a clock that moves
// only when told, presents and waits that are written down, keys that come
// during a wait; and a notice kept on the screen over it. And Alt+Enter,
// the full-screen switch, as a table of key sequences.
#include "display/alt_enter.h"
#include "display/console_notice.h"
#include "display/display.h"
#include "display/frame_loop.h"
#include "machine/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Host {
    int64_t now = 0;
    int64_t present_cost = 0;  // microseconds each present takes
    int key_on_wait = -1;      // the wait of this number queues a key
    int key_on_poll = 0;       // keys the next poll_events queues
    int waits = 0;
    std::vector<std::string> log;
} host;

} // namespace

int64_t frame_loop::now_us() { return host.now; }

void frame_loop::present()
{
    host.log.push_back("present");
    host.now += host.present_cost;
}

void frame_loop::poll_events()
{
    host.log.push_back("poll");
    for (; host.key_on_poll > 0; host.key_on_poll--)
        kbd::push(0x1E61);
}

void frame_loop::wait_events(int timeout_ms)
{
    host.log.push_back("wait " + std::to_string(timeout_ms));
    if (timeout_ms > 0)
        host.now += timeout_ms * 1000;
    if (host.waits++ == host.key_on_wait)
        kbd::push(0x1E61);
}

namespace {

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = Host{};
        host.now = 5000000;
        kbd::clear();
        frame_loop::start(30);
    }
    // Paces until the pace returns with no pass (a key came); the passes run.
    int pace_to_key()
    {
        int passes = 0;
        for (;;) {
            int64_t before = frame_loop::passes();
            display_pace();
            if (frame_loop::passes() == before)
                return passes;
            passes++;
        }
    }
};

// A frame's ten passes run at once; then the loop presents and sleeps to the
// next frame, rounded up to whole milliseconds (33 334 us), and a key during
// that sleep ends the pace.
TEST_F(FrameLoop, PassesThenPresentThenSleepToTheNextFrame)
{
    host.key_on_wait = 1;
    EXPECT_EQ(pace_to_key(), 20);
    EXPECT_EQ(host.log, (std::vector<std::string>{"present", "wait 34", "present", "wait 33"}));
    EXPECT_EQ(kbd::count(), 1);
}

// Every present takes longer than a frame: there is never time to sleep,
// but each frame still looks at the events, so the key is taken.
TEST_F(FrameLoop, LateFramesStillLookAtEvents)
{
    host.present_cost = 50000;
    host.key_on_wait = 3;
    EXPECT_EQ(pace_to_key(), 40);
    EXPECT_EQ(host.log, (std::vector<std::string>{"present", "wait 0", "present", "wait 0", "present", "wait 0",
                                                  "present", "wait 0"}));
}

// A key that ended a pace is presented before the next pass runs, so its
// echo shows at once; the passes that follow present nothing more.
TEST_F(FrameLoop, TakenKeyIsPresentedFirst)
{
    host.key_on_wait = 0;
    pace_to_key();
    uint16_t k;
    ASSERT_TRUE(kbd::pop(&k));
    host.log.clear();
    display_pace();
    EXPECT_EQ(host.log, (std::vector<std::string>{"present"}));
    host.log.clear();
    display_pace();
    EXPECT_TRUE(host.log.empty());
}

// A key wait handles what is queued before anything else: a key already
// there is taken with no present and no sleep; else it presents and sleeps
// with no deadline, as often as a wait ends without a key.
TEST_F(FrameLoop, WaitForKey)
{
    host.key_on_poll = 1;
    display_wait_key();
    EXPECT_EQ(host.log, (std::vector<std::string>{"poll"}));
    kbd::clear();
    host.log.clear();
    host.key_on_wait = 2;
    display_wait_key();
    EXPECT_EQ(host.log, (std::vector<std::string>{"poll", "present", "wait -1", "present", "wait -1", "present",
                                                  "wait -1"}));
    // The key that ended the wait is presented by the next pace.
    host.log.clear();
    kbd::clear();
    display_pace();
    EXPECT_EQ(host.log.front(), "present");
}

// A notice stays until a key typed after it (one already queued, typed
// before anyone could read it, does not count) or until its time is up.
TEST_F(FrameLoop, NoticeOutlastsKeysTypedBeforeIt)
{
    const struct {
        int ms, key_on_wait;
        std::vector<std::string> log;
    } cases[] = {
        {-1, 1, {"present", "wait -1", "present", "wait -1"}},
        {50, -1, {"present", "wait 50", "present"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ms);
        host.log.clear();
        host.waits = 0;
        host.key_on_wait = c.key_on_wait;
        kbd::push(0x1E61);
        console_notice::show("Saved /VELK.APP\n", c.ms, [] { return false; });
        EXPECT_EQ(host.log, c.log);
        EXPECT_EQ(kbd::count(), 0) << "the key that took it away is left for the program";
    }
}

// Alt+Enter switches once a press, its repeats and its release are eaten,
// and every other key, Enter without Alt among them, passes.
TEST(AltEnterKey, Sequences)
{
    enum { DOWN, REPEAT, UP };
    const uint32_t ENTER = 13, PAD_ENTER = 14, A = 65;
    struct Step {
        int what;
        uint32_t key;
        bool alt;
        AltEnter::Verdict want;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"press, repeat, release",
         {{DOWN, ENTER, true, AltEnter::SWITCH},
          {REPEAT, ENTER, true, AltEnter::EAT},
          {UP, ENTER, true, AltEnter::EAT},
          {UP, ENTER, true, AltEnter::PASS}}},
        {"Alt let go before Enter",
         {{DOWN, ENTER, true, AltEnter::SWITCH}, {UP, ENTER, false, AltEnter::EAT}}},
        {"Enter alone", {{DOWN, ENTER, false, AltEnter::PASS}, {UP, ENTER, false, AltEnter::PASS}}},
        {"keypad Enter",
         {{DOWN, PAD_ENTER, true, AltEnter::SWITCH},
          {UP, ENTER, true, AltEnter::PASS},
          {UP, PAD_ENTER, true, AltEnter::EAT}}},
        {"another key with Alt",
         {{DOWN, A, true, AltEnter::PASS}, {UP, A, true, AltEnter::PASS}}},
        {"a key between press and release",
         {{DOWN, ENTER, true, AltEnter::SWITCH},
          {DOWN, A, true, AltEnter::PASS},
          {UP, A, true, AltEnter::PASS},
          {UP, ENTER, true, AltEnter::EAT}}},
        {"a repeat as the first thing seen", {{REPEAT, ENTER, true, AltEnter::EAT}, {UP, ENTER, true, AltEnter::EAT}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AltEnter rule;
        int i = 0;
        for (const Step &s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(i++));
            bool enter = s.key == ENTER || s.key == PAD_ENTER;
            AltEnter::Verdict got = s.what == UP ? rule.up(s.key) : rule.down(s.key, enter, s.alt, s.what == REPEAT);
            EXPECT_EQ(got, s.want);
        }
    }
}

} // namespace
