// The window's questions to the X server, asked with Xlib on SDL's own
// connection.
#include "x11/x11.h"

#include "host/ending.h"
#include "host/system.h"

#ifdef VELK_X11

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <unistd.h>
// Xlib's buffer, to send it without reading; its min and max macros go.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {
Display *x_display = nullptr; // the X11 connection, when that is SDL's driver
Window x_window = 0;          // and the window on it

// A property of 32-bit items of the given type, or null (n 0); XFree it.
unsigned char *property(Window w, const char *name, Atom type, long length, unsigned long *n)
{
    Atom got_type;
    int format;
    unsigned long after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(x_display, w, XInternAtom(x_display, name, False), 0, length, False, type, &got_type,
                           &format, n, &after, &data) != Success || got_type != type || format != 32) {
        if (data)
            XFree(data);
        *n = 0;
        return nullptr;
    }
    return data;
}

// Whether a window manager runs: it shows that by a window of its own that
// names itself.
bool wm_runs()
{
    Window root = DefaultRootWindow(x_display);
    auto check_of = [&](Window w) {
        unsigned long n;
        unsigned char *data = property(w, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1, &n);
        Window found = n == 1 ? (Window)((unsigned long *)data)[0] : None;
        if (data)
            XFree(data);
        return found;
    };
    Window wm = check_of(root);
    return wm != None && check_of(wm) == wm;
}

// Whether a running window manager says it does what the atom names.
bool wm_supports(const char *name)
{
    if (!wm_runs())
        return false;
    Window root = DefaultRootWindow(x_display);
    unsigned long n;
    unsigned char *data = property(root, "_NET_SUPPORTED", XA_ATOM, 4096, &n);
    Atom want = XInternAtom(x_display, name, False);
    bool found = false;
    for (unsigned long i = 0; i < n && !found; i++)
        found = (Atom)((unsigned long *)data)[i] == want;
    if (data)
        XFree(data);
    return found;
}

// Xlib calls this when the server connection breaks, and ends the process
// itself should it return.
int on_display_lost(Display *)
{
    ending::end(ending::Why::display_lost);
}

// Another client destroyed our window (xdotool windowclose, a session's
// tools): for the user that is the window closed. Every other error is
// Xlib's to report, which ends the run as before.
XErrorHandler xlib_errors = nullptr;
int on_error(Display *d, XErrorEvent *e)
{
    if (e->error_code == BadWindow && x_window && e->resourceid == x_window)
        ending::window_closed();
    return xlib_errors ? xlib_errors(d, e) : 0;
}
} // namespace

namespace x11 {

void attach(Display *display, unsigned long window)
{
    x_display = display;
    x_window = window;
    XSetIOErrorHandler(on_display_lost);
    XErrorHandler was = XSetErrorHandler(on_error);
    if (was != on_error)
        xlib_errors = was;
}

Display *connection() { return x_display; }

bool attach(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        attach(info.info.x11.display, info.info.x11.window);
        // The screen's own changes of size (xrandr), handed over as SDL's
        // window-system events: SDL has no event of its own for them.
        Window root = DefaultRootWindow(x_display);
        XWindowAttributes a;
        if (XGetWindowAttributes(x_display, root, &a))
            XSelectInput(x_display, root, a.your_event_mask | StructureNotifyMask);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    return x_display;
}

bool screen_resized(const SDL_Event &e, int *w, int *h)
{
    if (!x_display || e.type != SDL_SYSWMEVENT || e.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent &x = e.syswm.msg->msg.x11.event;
    if (x.type != ConfigureNotify || x.xconfigure.window != DefaultRootWindow(x_display))
        return false;
    *w = x.xconfigure.width;
    *h = x.xconfigure.height;
    return true;
}

bool wm_running() { return x_display && wm_runs(); }

void detach()
{
    // Whoever handled errors before has them back (SDL chains to us).
    if (x_display)
        XSetErrorHandler(xlib_errors);
    xlib_errors = nullptr;
    x_display = nullptr;
    x_window = 0;
}

bool attached()
{
    return x_display;
}

const char *server_name()
{
    return x_display ? DisplayString(x_display) : nullptr;
}

unsigned long window_id()
{
    return x_window;
}

bool direct_rendering()
{
    if (!x_display)
        return true;
    int op, ev, err;
    return XQueryExtension(x_display, "DRI3", &op, &ev, &err) || XQueryExtension(x_display, "DRI2", &op, &ev, &err);
}

bool wm_does_fullscreen()
{
    return !x_display || wm_supports("_NET_WM_STATE_FULLSCREEN");
}

bool frame_extents(int *left, int *right, int *top, int *bottom)
{
    if (!x_display || !wm_supports("_NET_REQUEST_FRAME_EXTENTS"))
        return false;
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = x_window;
    e.xclient.message_type = XInternAtom(x_display, "_NET_REQUEST_FRAME_EXTENTS", False);
    e.xclient.format = 32;
    XSendEvent(x_display, DefaultRootWindow(x_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XFlush(x_display);
    // The manager answers by setting the property: a moment on an idle
    // desktop, longer on one still busy starting (a login, a loaded machine).
    for (int tries = 0; tries < 200; tries++) {
        unsigned long n;
        unsigned char *data = property(x_window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4, &n);
        if (n == 4) {
            const unsigned long *v = (const unsigned long *)data;
            *left = (int)v[0];
            *right = (int)v[1];
            *top = (int)v[2];
            *bottom = (int)v[3];
        }
        if (data)
            XFree(data);
        if (n == 4)
            return true;
        usleep(5000);
    }
    return false;
}

bool work_area(int *x, int *y, int *w, int *h)
{
    if (!x_display)
        return false;
    unsigned long n;
    unsigned char *data = property(DefaultRootWindow(x_display), "_NET_WORKAREA", XA_CARDINAL, 4, &n);
    if (n >= 4) {
        const long *v = (const long *)data;
        *x = (int)v[0];
        *y = (int)v[1];
        *w = (int)v[2];
        *h = (int)v[3];
    }
    if (data)
        XFree(data);
    return n >= 4;
}

void set_icons(const unsigned long *items, long n)
{
    if (!x_display)
        return;
    XChangeProperty(x_display, x_window, XInternAtom(x_display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, (const unsigned char *)items, (int)n);
}

bool sleep(int timeout_ms, pollfd *more, int n)
{
    if (!x_display)
        return false;
    if (XEventsQueued(x_display, QueuedAlready) != 0)
        return true;
    // XFlush also reads the connection for events, two system calls on every
    // wake; only requests SDL left in Xlib's buffer need sending.
    if (x_display->bufptr != x_display->buffer)
        XFlush(x_display);
    pollfd p[1 + 4] = {{ConnectionNumber(x_display), POLLIN, 0}};
    n = n < 0 ? 0 : n > 4 ? 4 : n;
    for (int i = 0; i < n; i++)
        p[1 + i] = more[i];
    if (poll(p, 1 + n, timeout_ms) <= 0)
        return false;
    for (int i = 0; i < n; i++)
        more[i].revents = p[1 + i].revents;
    return p[0].revents != 0;
}

bool key_of(const SDL_SysWMmsg *msg, Key *key)
{
    if (!x_display || msg->subsystem != SDL_SYSWM_X11)
        return false;
    XEvent e = msg->msg.x11.event;
    if (e.type != KeyPress && e.type != KeyRelease)
        return false;
    char typed[32];
    KeySym sym = NoSymbol;
    int n = XLookupString(&e.xkey, typed, sizeof typed - 1, &sym, nullptr);
    key->pressed = e.type == KeyPress;
    key->keycode = e.xkey.keycode;
    key->keysym = (uint32_t)sym;
    key->state = e.xkey.state;
    key->time = (uint32_t)e.xkey.time;
    // XLookupString types Latin-1.
    key->text.clear();
    key->is_text = n == 1 && (unsigned char)typed[0] >= 0x20 && typed[0] != 0x7F;
    if (key->is_text) {
        unsigned char c = (unsigned char)typed[0];
        if (c < 0x80) {
            key->text = (char)c;
        } else {
            key->text += (char)(0xC0 | c >> 6);
            key->text += (char)(0x80 | (c & 0x3F));
        }
    } else if (const char *name = XKeysymToString(sym)) {
        key->text = name;
    }
    return true;
}


bool clipboard_text(std::string *text)
{
    if (!x_display)
        return false;
    text->clear();
    // A connection of our own: SDL's events stay SDL's.
    Display *d = XOpenDisplay(DisplayString(x_display));
    if (!d)
        return true;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False),
         incr = XInternAtom(d, "INCR", False), into = XInternAtom(d, "VELK_PASTE", False);
    XConvertSelection(d, clipboard, utf8, into, w, CurrentTime);
    XFlush(d);
    // The first line is all a paste types: enough of the text to hold it, or
    // all there is. A selection sent in pieces (INCR, for large ones) is read
    // only that far; an owner that never answers is given up.
    constexpr size_t ENOUGH = 65536;
    constexpr int GIVE_UP_MS = 2000;
    auto ended = [&] { return text->size() >= ENOUGH || text->find_first_of("\r\n") != std::string::npos; };
    auto read = [&](bool *was_incr) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(d, w, into, 0, ENOUGH / 4, True, AnyPropertyType, &type, &format, &n, &after,
                               &data) != Success)
            return false;
        *was_incr = type == incr;
        if (!*was_incr && data && format == 8)
            text->append((const char *)data, n);
        if (data)
            XFree(data);
        return *was_incr || n > 0;
    };
    bool incr_transfer = false, done = false;
    int64_t until = SDL_GetTicks64() + GIVE_UP_MS;
    while (!done) {
        while (!done && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == SelectionNotify && !incr_transfer) {
                bool was_incr = false;
                if (e.xselection.property == None || !read(&was_incr))
                    done = true;
                else if (was_incr)
                    incr_transfer = true; // the delete above asks for the first piece
                else
                    done = true;
            } else if (e.type == PropertyNotify && incr_transfer && e.xproperty.atom == into &&
                       e.xproperty.state == PropertyNewValue) {
                bool was_incr = false;
                // An empty piece ends the transfer.
                if (!read(&was_incr) || ended())
                    done = true;
            }
        }
        int64_t left = until - (int64_t)SDL_GetTicks64();
        if (done || left <= 0)
            break;
        pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, (int)left);
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return true;
}

} // namespace x11

#else // built without X11: never attached

namespace x11 {
bool attach(SDL_Window *) { return false; }
void attach(_XDisplay *, unsigned long) {}
_XDisplay *connection() { return nullptr; }
void detach() {}
bool attached() { return false; }
const char *server_name() { return nullptr; }
unsigned long window_id() { return 0; }
bool direct_rendering() { return true; }
bool wm_does_fullscreen() { return true; }
bool wm_running() { return true; }
bool screen_resized(const SDL_Event &, int *, int *) { return false; }
bool frame_extents(int *, int *, int *, int *) { return false; }
bool work_area(int *, int *, int *, int *) { return false; }
void set_icons(const unsigned long *, long) {}
bool sleep(int, pollfd *, int) { return false; }
bool key_of(const SDL_SysWMmsg *, Key *) { return false; }
bool clipboard_text(std::string *) { return false; }
} // namespace x11

#endif
