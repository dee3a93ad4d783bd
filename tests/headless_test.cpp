// The whole run through the headless display with every answer left empty:
// the banner frame, the ten labels, the closing screen, the file, the status.
#include <gtest/gtest.h>

#include "replay_kit.h"

using namespace replay;

namespace {

bool on_frame(int x, int y)
{
    return ((y == 1 || y == 100) && x >= 1 && x <= 639) || ((x == 1 || x == 639) && y >= 1 && y <= 100);
}

Screen closing_screen()
{
    Screen s;
    text(s, 1, 1, 3, 15, "Just upload VELK.APP to Umbra 555-0142");
    text(s, 1, 25, 3, 15, "and you will be considered to join VeLK");
    text(s, 1, 75, 3, 15, "Morvane[VeLK]");
    return s;
}

} // namespace

TEST(Skeleton, AllEnterGoldenRun)
{
    Script s;
    s.dump("start");
    for (int q = 0; q < 10; q++)
        s.key(ENTER).dump(q < 9 ? "q" + std::to_string(q + 2) : "closing");
    s.key(ENTER);
    Replay r = run(s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");

    // The four frame lines in red, pixel for pixel, and no red anywhere else;
    // with no pass run the banner holds nothing but the frame.
    Screen start = r.screen("start");
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            if (on_frame(x, y))
                ASSERT_EQ(start.at(x, y), 4) << "frame pixel (" << x << "," << y << ")";
            else if (y <= 101)
                ASSERT_EQ(start.at(x, y), 0) << "banner pixel (" << x << "," << y << ")";
            else
                ASSERT_NE(start.at(x, y), 4) << "red below the banner at (" << x << "," << y << ")";
        }

    // Each Enter adds the next label and no answer.
    for (int q = 2; q <= 10; q++)
        EXPECT_EQ(diff(r.screen("q" + std::to_string(q)), expected(0, q, {})), "") << "question " << q;

    // The closing screen: three white lines at their places, nothing else.
    EXPECT_EQ(diff(r.screen("closing"), closing_screen()), "");

    EXPECT_EQ(r.app, app_file({}));
}

// The closing key is read as it comes, whatever it is.
TEST(Skeleton, AnyKeyEndsTheClosingScreen)
{
    for (uint16_t closing : std::vector<uint16_t>{ENTER, F1, UP, CTRL_C, CTRL_BREAK, ESC, 0x1E61}) {
        Script s;
        s.enters(10).key(closing);
        Replay r = run(s);
        EXPECT_EQ(r.status, 0) << "closing key 0x" << std::hex << closing << ": " << r.err;
        EXPECT_EQ(r.app, app_file({})) << "closing key 0x" << std::hex << closing;
    }
}

// The closing screen does not animate: passes asked for there run nothing.
TEST(Skeleton, ClosingScreenIsStatic)
{
    Script s;
    s.enters(10).dump("closing").pass(50).dump("later").key(ENTER);
    Replay r = run(s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(diff(r.screen("later"), r.screen("closing")), "");
    EXPECT_EQ(diff(r.screen("later"), closing_screen()), "");
}
