// Measures the real window from outside, as an X client beside it: starts the
// program, times its first presented frame, its CPU share while the banner
// animates and while the closing screen waits, the delay from a key reaching
// the X server to the echo being on screen, and its peak memory.
//
// Usage: window_probe PROGRAM KEYS SECONDS [PID,...] [wayland] [fullscreen]
//        window_probe first NAME|wayland COMMAND [ARG...]
// (DISPLAY names the X server)
// With "wayland" the program runs with DISPLAY unset, on the Wayland
// compositor that WAYLAND_DISPLAY names, which must show its screen in a
// window of the X server (weston's x11 backend): that window is watched, and
// the picture found in it by its red frame. With "fullscreen" the program is
// switched to full screen (Alt+Enter) once its first frame is there.
// Prints one line: first_frame_ms cpu_animating_% cpu_closing_% key_p50_ms
// key_p99_ms key_max_ms peak_rss_kb exit_status server_cpu_animating_%
// (the share of the processes PID,... together over the same span, such as
// the X server and a compositor; 0 without them)
// With "first" it times any client's first frame the same way, a floor's
// beside the program's: COMMAND's window is the first mapped one whose name
// holds NAME (or, with "wayland", the picture in the compositor's window).
// Once the frame is there the pointer goes over the picture, as it does
// before the program's keys; the probe waits for COMMAND to end and prints
// first_frame_ms peak_rss_kb exit_status.
//
// Presented means: the X server holds the new pixels in the window, which it
// reports through the DAMAGE extension; the probe then reads them back to
// check that they are the expected ones. It never polls: it sleeps on the
// X connection between events.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "proc_cpu.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

Display *dpy;
int damage_event, damage_error;
Window win = 0;
Damage damage = 0;
pid_t child = 0;

double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

[[noreturn]] void die(const char *what)
{
    std::fprintf(stderr, "window_probe: %s\n", what);
    if (child > 0)
        kill(child, SIGKILL);
    std::exit(1);
}

// Waits for the next X event until deadline_ms; false on timeout.
bool next_event(XEvent *ev, double deadline_ms)
{
    while (!XPending(dpy)) {
        double left = deadline_ms - now_ms();
        if (left <= 0)
            return false;
        pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, (int)left + 1);
    }
    XNextEvent(dpy, ev);
    return true;
}

const char *window_name = "Velvet";

bool is_program_window(Window w)
{
    char *name = nullptr;
    bool ok = XFetchName(dpy, w, &name) && name && std::strstr(name, window_name);
    if (name)
        XFree(name);
    return ok;
}

// The compositor's window on the X server, already there; weston names its
// class only.
bool is_compositor(Window w)
{
    XClassHint hint = {nullptr, nullptr};
    bool ok = XGetClassHint(dpy, w, &hint) && hint.res_class && std::strstr(hint.res_class, "Weston");
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return ok;
}

Window compositor_window()
{
    Window root_return, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &n))
        for (unsigned i = 0; i < n && !found; i++)
            if (is_compositor(children[i]))
                found = children[i];
    if (children)
        XFree(children);
    return found;
}

// The window's scale and the left/top of the 640 x 480 picture inside it.
struct Geometry {
    int scale = 1, ox = 0, oy = 0;
} geo;

void read_geometry()
{
    XWindowAttributes a;
    XGetWindowAttributes(dpy, win, &a);
    geo.scale = std::max(1, std::min(a.width / 640, a.height / 480));
    geo.ox = (a.width - 640 * geo.scale) / 2;
    geo.oy = (a.height - 480 * geo.scale) / 2;
}

// Inside the compositor's screen the picture is wherever its window was put,
// found by its red frame. The banner's noise lands on the frame too (by the
// time a compositor shows the window it has run a few passes), so the top
// line is the first mostly red row, and the left and right columns the
// outermost red pixels of the banner's rows below it.
bool find_picture()
{
    XWindowAttributes a;
    XGetWindowAttributes(dpy, win, &a);
    XImage *im = XGetImage(dpy, win, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!im)
        return false;
    auto red = [&](int x, int y) { return (XGetPixel(im, x, y) & 0xFFFFFF) == 0xAA0000; };
    bool found = false;
    for (int y = 0; y < a.height && !found; y++) {
        int n = 0;
        for (int x = 0; x < a.width; x++)
            n += red(x, y);
        if (n < 600)
            continue;
        int left = a.width, right = -1;
        for (int yy = y; yy < std::min(a.height, y + 100); yy++)
            for (int x = 0; x < a.width; x++)
                if (red(x, yy)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        geo.scale = std::max(1, (right - left + 1 + 319) / 639);
        geo.ox = left - geo.scale;
        geo.oy = y - geo.scale;
        found = geo.ox >= 0 && geo.oy >= 0;
        break;
    }
    XDestroyImage(im);
    return found;
}

// The picture's pixels in a rectangle of VGA coordinates, as 0xRRGGBB.
std::vector<uint32_t> grab(int x, int y, int w, int h)
{
    XImage *im = XGetImage(dpy, win, geo.ox + x * geo.scale, geo.oy + y * geo.scale, w * geo.scale,
                           h * geo.scale, AllPlanes, ZPixmap);
    if (!im)
        die("cannot read the window's pixels");
    std::vector<uint32_t> px;
    px.reserve((size_t)w * h);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            px.push_back(XGetPixel(im, i * geo.scale, j * geo.scale) & 0xFFFFFF);
    XDestroyImage(im);
    return px;
}

// Sleeps on damage reports until check() holds for the window's pixels; the
// time of the report after which it held, or -1 on timeout.
template <class Check>
double wait_presented(Check check, double timeout_ms)
{
    double deadline = now_ms() + timeout_ms;
    if (check())
        return now_ms();
    XEvent ev;
    while (next_event(&ev, deadline)) {
        if (ev.type != damage_event + XDamageNotify)
            continue;
        double t = now_ms();
        // Drawing after this subtraction reports again, so nothing is missed;
        // the read-back below is a round trip that follows it.
        XDamageSubtract(dpy, damage, None, None);
        if (check())
            return t;
    }
    return -1;
}

// CPU time of all of a process's threads so far, in nanoseconds.
double cpu_ns(pid_t pid)
{
    double ns = process_cpu_ns(std::to_string(pid));
    if (ns < 0)
        die("cannot read the program's threads");
    return ns;
}

std::vector<pid_t> servers;

double servers_ns()
{
    double sum = 0;
    for (pid_t p : servers)
        sum += cpu_ns(p);
    return sum;
}

// CPU share of one core over a span of seconds, sleeping meanwhile; the
// other processes' over the same span into *server_share.
double cpu_share(double seconds, double *server_share = nullptr)
{
    double s0 = servers_ns(), c0 = cpu_ns(child), w0 = now_ms();
    usleep((useconds_t)(seconds * 1e6));
    double c1 = cpu_ns(child), s1 = servers_ns(), w1 = now_ms();
    if (server_share)
        *server_share = 100.0 * (s1 - s0) / 1e6 / (w1 - w0);
    return 100.0 * (c1 - c0) / 1e6 / (w1 - w0);
}

void key(KeySym sym)
{
    KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    XFlush(dpy);
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    size_t i = (size_t)std::min<double>(v.size() - 1, std::ceil(p / 100.0 * v.size()) - 1);
    return v[i];
}

void connect()
{
    dpy = XOpenDisplay(nullptr);
    if (!dpy)
        die("no X display");
    int major, minor;
    if (!XDamageQueryExtension(dpy, &damage_event, &damage_error) ||
        !XTestQueryExtension(dpy, &major, &minor, &major, &minor))
        die("the X server lacks DAMAGE or XTEST");
}

// The pointer onto the compositor's panel, in the corner of its window,
// where no client's window appears under it: from outside, as a compositor
// follows the pointer only once it has entered its window.
void pointer_to_panel()
{
    Screen *screen = DefaultScreenOfDisplay(dpy);
    XWarpPointer(dpy, None, RootWindowOfScreen(screen), 0, 0, 0, 0, WidthOfScreen(screen) - 1,
                 HeightOfScreen(screen) - 1);
    XSync(dpy, False);
    XWarpPointer(dpy, None, win, 0, 0, 0, 0, 10, 10);
    XSync(dpy, False);
}

// Starts the command and waits for its first frame: the banner's red frame
// at its pixels. Milliseconds from the start to the damage report that
// brought it.
double start(char **command, bool wayland)
{
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    if (wayland && !(win = compositor_window()))
        die("no compositor's window on the X server");
    if (wayland) {
        damage = XDamageCreate(dpy, win, XDamageReportNonEmpty);
        XSync(dpy, False);
        // The client before may still be on the compositor's screen: its
        // red frame would pass for this one's.
        if (wait_presented([] { return !find_picture(); }, 5000) < 0)
            die("the compositor still shows an earlier client's picture");
        // Where the client before left it, the pointer could be over the
        // new window's frame, whose cursors would then be loaded.
        pointer_to_panel();
    }

    double start = now_ms();
    child = fork();
    if (child == 0) {
        if (wayland)
            unsetenv("DISPLAY");
        execv(command[0], command);
        _exit(127);
    }

    // The window appears: SDL may create and map it in steps, so take the
    // first mapped top-level window with the program's name.
    XEvent ev;
    double deadline = start + 10000;
    while (!win) {
        if (!next_event(&ev, deadline))
            die("no window within 10 s");
        if (ev.type == MapNotify && is_program_window(ev.xmap.window))
            win = ev.xmap.window;
    }
    if (!wayland) {
        damage = XDamageCreate(dpy, win, XDamageReportNonEmpty);
        XSync(dpy, False);
        read_geometry();
    }

    double first = wait_presented(
        [&] {
            if (wayland && !find_picture())
                return false;
            // Mostly red: noise may already sit on the frame.
            auto top = grab(1, 1, 639, 1), left = grab(1, 1, 1, 100);
            auto reds = [](const std::vector<uint32_t> &v) { return std::count(v.begin(), v.end(), 0xAA0000u); };
            return reds(top) >= 600 && reds(left) >= 95;
        },
        10000);
    if (first < 0)
        die("the frame never appeared");
    return first - start;
}

// Into the picture: on a compositor the window is the compositor's whole
// screen, and the pointer on its panel.
void pointer_over()
{
    XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
    XWarpPointer(dpy, None, win, 0, 0, 0, 0, geo.ox + 10, geo.oy + 10);
    XSync(dpy, False);
}

// Waits for the command's end: its exit status, its resources in *ru.
int reap(rusage *ru)
{
    int status;
    if (wait4(child, &status, 0, ru) != child)
        die("lost the program");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int first_only(const char *name, char **command)
{
    bool wayland = std::strcmp(name, "wayland") == 0;
    if (!wayland)
        window_name = name;
    connect();
    double first_frame = start(command, wayland);
    pointer_over();
    rusage ru;
    int exit_status = reap(&ru);
    std::fflush(stdout);
    std::printf("%.1f %ld %d\n", first_frame, ru.ru_maxrss, exit_status);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "first") == 0)
        return first_only(argv[2], argv + 3);
    bool wayland = false, fullscreen = false;
    for (int i = 4; i < argc; i++) {
        if (std::strcmp(argv[i], "wayland") == 0) {
            wayland = true;
        } else if (std::strcmp(argv[i], "fullscreen") == 0) {
            fullscreen = true;
        } else {
            std::stringstream list(argv[i]);
            for (std::string pid; std::getline(list, pid, ',');)
                servers.push_back((pid_t)std::atol(pid.c_str()));
        }
    }
    if (argc < 4 || argc > 7) {
        std::fprintf(stderr,
                     "usage: %s PROGRAM KEYS SECONDS [PID,...] [wayland] [fullscreen]\n"
                     "       %s first NAME|wayland COMMAND [ARG...]\n",
                     argv[0], argv[0]);
        return 2;
    }
    int keys = std::atoi(argv[2]);
    double seconds = std::atof(argv[3]);
    connect();
    Window root = DefaultRootWindow(dpy);
    XEvent ev;
    char *program[] = {argv[1], nullptr};
    double first_frame = start(program, wayland);

    if (fullscreen) {
        XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
        XWarpPointer(dpy, None, win, 0, 0, 0, 0, 10, 10);
        KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L), enter = XKeysymToKeycode(dpy, XK_Return);
        XTestFakeKeyEvent(dpy, alt, True, 0);
        XTestFakeKeyEvent(dpy, enter, True, 0);
        XTestFakeKeyEvent(dpy, enter, False, 0);
        XTestFakeKeyEvent(dpy, alt, False, 0);
        XSync(dpy, False);
        // Done when the window covers the screen.
        XWindowAttributes root_a, a;
        XGetWindowAttributes(dpy, root, &root_a);
        double until = now_ms() + 5000;
        do {
            usleep(20000);
            XGetWindowAttributes(dpy, win, &a);
        } while ((a.width != root_a.width || a.height != root_a.height) && now_ms() < until);
        if (a.width != root_a.width || a.height != root_a.height)
            die("the window did not go full screen");
        read_geometry();
    }

    // No damage tracked meanwhile: the X server would do that work for us.
    XDamageDestroy(dpy, damage);
    XSync(dpy, False);
    usleep(500000);
    double server_animating = 0;
    double cpu_animating = cpu_share(seconds, &server_animating);
    damage = XDamageCreate(dpy, win, XDamageReportNonEmpty);
    XSync(dpy, False);

    // Key to screen: 'w' and Backspace in turn, each changing the echo of the
    // first answer; a random pause between keys so that they fall at every
    // point of the window's refresh.
    pointer_over();
    std::vector<double> delays;
    srand(12345);
    const int EX = 75, EY = 125, EW = 40, EH = 40;
    for (int i = 0; i < keys; i++) {
        while (XPending(dpy))
            XNextEvent(dpy, &ev);
        XDamageSubtract(dpy, damage, None, None);
        auto before = grab(EX, EY, EW, EH);
        double t0 = now_ms();
        key(i % 2 == 0 ? XK_w : XK_BackSpace);
        double t1 = wait_presented([&] { return grab(EX, EY, EW, EH) != before; }, 2000);
        if (t1 < 0)
            die("a key's echo never appeared");
        delays.push_back(t1 - t0);
        usleep(20000 + rand() % 17000);
    }

    // Ten answers to the closing screen, each key after the last one's echo.
    for (int q = 0; q < 10; q++) {
        key(XK_Return);
        usleep(50000);
    }
    usleep(500000);
    double cpu_closing = cpu_share(seconds);

    key(XK_Return);
    rusage ru;
    int exit_status = reap(&ru);

    std::printf("%.1f %.3f %.3f %.2f %.2f %.2f %ld %d %.3f\n", first_frame, cpu_animating, cpu_closing,
                keys ? percentile(delays, 50) : 0, keys ? percentile(delays, 99) : 0,
                keys ? percentile(delays, 100) : 0, ru.ru_maxrss, exit_status, server_animating);
    return 0;
}
