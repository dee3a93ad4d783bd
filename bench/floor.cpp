// The floor the animating window is measured against: a bare Xlib client that
// shows the banner's noise at the same scale and rate as the program (the
// generator's pixels, 10 every 1/30 s, each scaled square sent only when its
// colour changes: one fill request per colour a frame) and does nothing else.
// The program's window costs at least this; bench/run.sh reports its ratio.
//
// Usage: noise_floor SECONDS SERVER_PID   (DISPLAY names the X server)
// Maps its window, waits half a second, then prints the CPU share of one core
// taken by itself and by the X server over SECONDS: "floor_% server_%".
#include <X11/Xlib.h>

#include "noise.h"
#include "proc_cpu.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

using namespace noise;

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SECONDS SERVER_PID\n", argv[0]);
        return 2;
    }
    double seconds = std::atof(argv[1]);
    std::string server = argv[2];
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "floor: no X display\n");
        return 1;
    }
    int screen = DefaultScreen(dpy);
    int scale = std::max(1, std::min(DisplayWidth(dpy, screen) / W, DisplayHeight(dpy, screen) / H));
    Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, W * scale, H * scale, 0, 0,
                                     BlackPixel(dpy, screen));
    XStoreName(dpy, win, "floor");
    XSelectInput(dpy, win, StructureNotifyMask);
    XMapWindow(dpy, win);
    for (XEvent ev;;) {
        XNextEvent(dpy, &ev);
        if (ev.type == MapNotify)
            break;
    }
    GC gc = XCreateGC(dpy, win, 0, nullptr);

    // The colours the noise uses, from the VGA palette.
    const unsigned short vga[16][3] = {{0, 0, 0}, {0, 0, 0xAA}, {0, 0xAA, 0}, {0, 0xAA, 0xAA}, {0xAA, 0, 0},
                                       {0xAA, 0, 0xAA}, {0xAA, 0x55, 0}, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55},
                                       {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                                       {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55},
                                       {0xFF, 0xFF, 0xFF}};
    unsigned long pixel[16];
    for (int i = 0; i < 16; i++) {
        XColor c;
        c.red = vga[i][0] * 257, c.green = vga[i][1] * 257, c.blue = vga[i][2] * 257;
        c.flags = DoRed | DoGreen | DoBlue;
        XAllocColor(dpy, DefaultColormap(dpy, screen), &c);
        pixel[i] = c.pixel;
    }

    // What is shown: black, the banner's red frame drawn once.
    std::vector<uint8_t> shown = banner();
    XSetForeground(dpy, gc, pixel[4]);
    XFillRectangle(dpy, win, gc, scale, scale, 639 * scale, scale);
    XFillRectangle(dpy, win, gc, scale, 100 * scale, 639 * scale, scale);
    XFillRectangle(dpy, win, gc, scale, scale, scale, 100 * scale);
    XFillRectangle(dpy, win, gc, 639 * scale, scale, scale, 100 * scale);
    XFlush(dpy);
    const int64_t period = 1000000000 / FRAME_HZ;
    int64_t start = now_ns(), measure_from = start + 500000000;
    int64_t measure_to = measure_from + (int64_t)(seconds * 1e9);
    double c0 = 0, s0 = 0;
    bool measuring = false;
    std::vector<XRectangle> rects[16];
    for (int64_t frame = 1;; frame++) {
        sleep_until(start + frame * period);
        int64_t t = now_ns();
        if (!measuring && t >= measure_from) {
            c0 = process_cpu_ns("self"), s0 = process_cpu_ns(server);
            if (s0 < 0) {
                std::fprintf(stderr, "floor: cannot read the X server's CPU time\n");
                return 1;
            }
            measure_from = t;
            measuring = true;
        } else if (measuring && t >= measure_to) {
            double c1 = process_cpu_ns("self"), s1 = process_cpu_ns(server), ms = (t - measure_from) / 1e6;
            std::printf("%.3f %.3f\n", 100.0 * (c1 - c0) / 1e6 / ms, 100.0 * (s1 - s0) / 1e6 / ms);
            return 0;
        }
        for (int i = 0, x, y, c; i < PASSES_PER_FRAME; i++) {
            if (pass(shown, &x, &y, &c)) {
                rects[c].push_back({(short)(x * scale), (short)(y * scale), (unsigned short)scale,
                                    (unsigned short)scale});
            }
        }
        for (int c = 0; c < 16; c++)
            if (!rects[c].empty()) {
                XSetForeground(dpy, gc, pixel[c]);
                XFillRectangles(dpy, win, gc, rects[c].data(), (int)rects[c].size());
                rects[c].clear();
            }
        XFlush(dpy);
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
        }
    }
}
