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

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" const velk_window_backend velk_wayland_backend;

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

// The X11 backend is a module of the program's own, opened only when it is
// tried: beside the program in a build tree, else where the package puts
// it. Only the program's own folder is looked in, never a path from the
// environment.
const velk_window_backend *load_x11(std::string *why)
{
    static const velk_window_backend *loaded = nullptr;
    if (loaded)
        return loaded;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, (size_t)n) : std::string();
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    std::string error;
    for (const std::string &path : {dir + "velk-x11.so", dir + VELK_MODULE_DIR "/velk-x11.so"}) {
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            if (error.empty() || access(path.c_str(), F_OK) == 0)
                error = dlerror();
            continue;
        }
        loaded = (const velk_window_backend *)dlsym(module, "velk_x11_backend");
        if (loaded)
            return loaded;
        error = dlerror();
        dlclose(module);
    }
    *why = "the X11 window's module could not be loaded (" + error + ")";
    return nullptr;
}

const velk_window_backend *load_wayland(std::string *) { return &velk_wayland_backend; }

// The backends, in the order they are tried, each by the driver
// SDL_VIDEODRIVER names to ask for it alone. Under XWayland X11 comes
// first: the window stays where DISPLAY puts it. X11 also opens the drivers
// that the user asks for and no row names (SDL's others).
const struct Row {
    const char *name;
    bool (*named)();
    const velk_window_backend *(*load)(std::string *why);
    bool takes_other_drivers;
} rows[] = {
    {"x11", x11_named, load_x11, true},
    {"wayland", wayland_named, load_wayland, false},
};

const velk_window_backend *open_backend = nullptr;
// What the window is named by, from display_open.
struct {
    const char *title, *app_id;
} names;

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

// Tries one row on one driver; on failure adds its reason to *why.
bool try_open(const Row &r, const char *driver, std::string *why)
{
    char reason[512] = "";
    std::string failed;
    HeldStderr held;
    const velk_window_backend *b = r.load(&failed);
    bool opened = b && b->open(driver, names.title, names.app_id, reason, sizeof reason);
    held.end(opened);
    if (opened)
        open_backend = b;
    else
        *why += (why->empty() ? "" : "; ") + (b ? std::string(reason) : failed);
    return opened;
}

// The driver the user asks for opens its row alone; one no row names goes
// to the row that takes others. Otherwise every row whose display is named.
bool open_any(std::string *why)
{
    if (const char *asked = set("SDL_VIDEODRIVER")) {
        for (const Row &r : rows)
            if (!std::strcmp(r.name, asked))
                return try_open(r, asked, why);
        for (const Row &r : rows)
            if (r.takes_other_drivers)
                return try_open(r, asked, why);
        return false;
    }
    for (const Row &r : rows)
        if (r.named() && try_open(r, r.name, why))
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
const ending::Shows shows = {show_title, show_notice, nullptr};

} // namespace

bool display_open(const char *title, const char *app_id)
{
    names = {title, app_id};
    std::string why;
    if (!open_any(&why)) {
        // Failure 3's message says only that; the reason is a line of its own.
        if (why.empty())
            why = "no display: DISPLAY is not set and no Wayland compositor's socket was found";
        why[0] = (char)std::toupper((unsigned char)why[0]);
        console::to_stderr(why + "\n");
        return false;
    }
    // Nothing is presented yet: the first frame the window shows is the
    // program's first picture, drawn by then, and on Wayland the first
    // buffer committed is the one that maps the window.
    frame_loop::start(open_backend->wake_hz());
    ending::shown_by(&shows);
    atspi::open(names.title);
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

// --- the frame loop's calls ------------------------------------------------------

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
        ending::end(ending::Why::display_lost);
}

void frame_loop::poll_events() { open_backend->poll_events(); }

void frame_loop::wait_events(int timeout) { open_backend->wait_events(timeout); }
