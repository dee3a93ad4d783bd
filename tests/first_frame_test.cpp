// The window's first frame is the program's first picture: the chooser
// presents nothing while the window opens, so the first buffer a backend
// commits (on Wayland the one that maps the window) already holds what the
// program drew once the display was open, its banner's red frame included.
// The Wayland row here is a stand-in that keeps what each present is given.
#include <gtest/gtest.h>

#include "machine/vga.h"
#include "window/backend.h"

#include <bios.h>
#include <graphics.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> presented; // vga::fb at each present

bool open(const char *, const char *, const char *, char *, size_t) { return true; }
void close() {}
int wake_hz() { return 30; }
bool present()
{
    presented.emplace_back(vga::fb, vga::fb + vga::W * vga::H);
    return true;
}
void poll_events() {}
void wait_events(int) {}
void set_title(const char *) {}

} // namespace

extern "C" const velk_window_backend velk_wayland_backend = {open, close, wake_hz, present, poll_events,
                                                             wait_events, set_title};

TEST(FirstFrame, IsWhatTheProgramDrewAfterOpening)
{
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("WAYLAND_DISPLAY", "/nonexistent/stand-in", 1);
    short driver = VGA, mode = VGAHI;
    ASSERT_GE(registerbgidriver(EGAVGA_driver), 0);
    ASSERT_GE(registerbgifont(triplex_font), 0);
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
    EXPECT_TRUE(presented.empty()) << "a frame was presented before the program drew";
    setcolor(RED);
    line(1, 1, 639, 1);
    line(1, 100, 639, 100);
    line(1, 1, 1, 100);
    line(639, 1, 639, 100);
    // The key wait's looks run the passes due, then present.
    for (int i = 0; i < 1000 && presented.empty(); i++)
        bioskey(1);
    ASSERT_FALSE(presented.empty());
    const std::vector<uint8_t> &first = presented.front();
    for (int x = 1; x <= 639; x++) {
        ASSERT_EQ(first[1 * vga::W + x], RED) << "top of the frame at x " << x;
        ASSERT_EQ(first[100 * vga::W + x], RED) << "bottom of the frame at x " << x;
    }
    for (int y = 1; y <= 100; y++) {
        ASSERT_EQ(first[y * vga::W + 1], RED) << "left of the frame at y " << y;
        ASSERT_EQ(first[y * vga::W + 639], RED) << "right of the frame at y " << y;
    }
    closegraph();
}
