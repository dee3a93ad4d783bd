// The Linux window: which backend opens it. The rows below are tried in
// order, each where the environment names a display for it; the first that
// opens is the display until it closes, and the frame loop's calls and the
// window's title go to it (window/backend.h). Everything of a windowing
// system is in its backend's folder: x11/ (SDL, with our own Xlib presenter
// and clipboard) and wayland/ (a client of our own); neither knows of the
// other, and nothing here links either's libraries.
//
// What it does of a backend's job (platform/README.md, "Adding a backend"):
//   frame loop     display/frame_loop.cpp at the wake rate the backend
//                  asks; the clock is CLOCK_MONOTONIC
//   no display     display_open false: no row's display named, or none
//                  opened; what a tried backend says on stderr is shown
//                  only where the window then opens, and the reasons make
//                  one line of their own
//   failure text   over the picture in the console font, as is the saved
//                  file's line (display/console_notice.h, host/ending.h)
//   closing screen the title asks for the key that saves (host/ending.h)
//   the rest       the backend's, each opening with its own block
#include "window/backend.h"

#include "atspi/atspi.h"
#include "display/console_notice.h"
#include "display/display.h"
#include "display/frame_loop.h"
#include "host/console.h"
#include "host/ending.h"
#include "host/rescue.h"
#include "program/program.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" const velk_window_backend velk_x11_backend, velk_wayland_backend;

namespace {

const char *set(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Whether the environment names a display for a row: X11 where DISPLAY
// names a server, Wayland where a compositor's socket can be found
// (libwayland complains on the terminal when it cannot even look).
bool x11_named() { return set("DISPLAY"); }
bool wayland_named()
{
    const char *wayland = set("WAYLAND_DISPLAY"), *runtime = set("XDG_RUNTIME_DIR");
    return set("WAYLAND_SOCKET") || (wayland && (wayland[0] == '/' || runtime)) ||
           (!wayland && runtime && access((std::string(runtime) + "/wayland-0").c_str(), F_OK) == 0);
}

// The backends, in the order they are tried. Under XWayland X11 comes
// first: the window stays where DISPLAY puts it.
const struct Row {
    const velk_window_backend *backend;
    bool (*named)();
} rows[] = {
    {&velk_x11_backend, x11_named},
    {&velk_wayland_backend, wayland_named},
};

const velk_window_backend *open_backend = nullptr;

// What a backend and the libraries it loads write on the terminal while it
// is tried is held back: shown where the window then opens (it may say what
// is missing there), dropped where it does not, since failure 3's message is
// all the user needs then.
class HeldStderr {
public:
    HeldStderr()
    {
        std::fflush(stderr);
        held_ = memfd_create("velk-stderr", MFD_CLOEXEC);
        saved_ = held_ >= 0 ? dup(2) : -1;
        if (saved_ < 0 || dup2(held_, 2) < 0)
            end(false);
    }
    ~HeldStderr() { end(false); }
    void end(bool show)
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
            char buf[4096];
            ssize_t n;
            if (show && lseek(held_, 0, SEEK_SET) == 0)
                while ((n = read(held_, buf, sizeof buf)) > 0 && write(2, buf, (size_t)n) == n) {
                }
        }
        if (held_ >= 0)
            ::close(held_);
        held_ = -1;
    }

private:
    int held_ = -1, saved_ = -1;
};

// Tries one backend on one driver; on failure adds its reason to *why.
bool try_open(const velk_window_backend *b, const char *driver, std::string *why)
{
    char reason[512] = "";
    HeldStderr held;
    bool opened = b->open(driver, program::TITLE, program::APP_ID, reason, sizeof reason);
    held.end(opened);
    if (opened)
        open_backend = b;
    else
        *why += (why->empty() ? "" : "; ") + std::string(reason);
    return opened;
}

// The driver the user asks for opens its row alone; one no row names goes
// to the row that takes others. Otherwise every row whose display is named.
bool open_any(std::string *why)
{
    if (const char *asked = set("SDL_VIDEODRIVER")) {
        for (const Row &r : rows)
            if (!std::strcmp(r.backend->name, asked))
                return try_open(r.backend, asked, why);
        for (const Row &r : rows)
            if (r.backend->takes_other_drivers)
                return try_open(r.backend, asked, why);
        return false;
    }
    for (const Row &r : rows)
        if (r.named() && try_open(r.backend, r.backend->name, why))
            return true;
    return false;
}

// The window's title and text over its picture (host/ending.h).
void show_title(const char *title)
{
    open_backend->set_title(title);
    atspi::title(title);
}
void show_notice(const std::string &text, int ms) { console_notice::show(text, ms, ending::notice_closed); }
const ending::Shows shows = {show_title, show_notice};

} // namespace

bool display_open()
{
    std::string why;
    if (!open_any(&why)) {
        // Failure 3's message says only that; the reason is a line of its own.
        if (why.empty())
            why = "no display: DISPLAY is not set and no Wayland compositor's socket was found";
        why[0] = (char)std::toupper((unsigned char)why[0]);
        console::to_stderr(why + "\n");
        return false;
    }
    // The first frame shows the picture, or the window is of no use.
    if (!open_backend->present()) {
        display_close();
        return false;
    }
    frame_loop::start(open_backend->wake_hz());
    ending::shown_by(&shows);
    atspi::open(program::TITLE);
    return true;
}

void display_close()
{
    ending::shown_by(nullptr);
    atspi::close();
    if (open_backend)
        open_backend->close();
    open_backend = nullptr;
}

// --- the frame loop's host -------------------------------------------------------

int64_t frame_loop::now_us()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// The picture no longer reaches the screen (the window or the connection to
// the display is gone): the run ends as when the display is lost, rather
// than take keys for a screen nobody sees.
void frame_loop::present()
{
    if (!open_backend->present())
        rescue_display_lost();
}

void frame_loop::poll_events() { open_backend->poll_events(); }

void frame_loop::wait_events(int timeout) { open_backend->wait_events(timeout); }
