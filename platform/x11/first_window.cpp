#include "x11/first_window.h"

#ifdef VELK_X11_IMAGE

#include "display/picture.h"
#include "machine/vga.h"
#include "x11/present.h"
#include "x11/window_icon.h"
#include "x11/x11.h"
#include "x11/x11_image.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef VELK_XRANDR
#include <X11/extensions/Xrandr.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

Display *dpy = nullptr;
Window win = 0;
Colormap colormap = 0;
XSizeHints hints; // as SDL leaves them, put back where SDL rewrites them
bool handed = false;

Atom atom(const char *name) { return XInternAtom(dpy, name, False); }

// An SDL hint that is a switch, as SDL reads one the environment sets.
bool hint_on(const char *name, bool otherwise)
{
    const char *v = std::getenv(name);
    if (!v || !*v)
        return otherwise;
    return std::strcmp(v, "0") != 0 && strcasecmp(v, "false") != 0;
}

struct Area {
    int x, y, w, h;
};

// The display SDL counts first: the primary output's CRTC, else the first
// output lit, else the whole screen.
Area display_bounds()
{
    int screen = DefaultScreen(dpy);
    Area a = {0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
#ifdef VELK_XRANDR
    int event, error, major = 0, minor = 0;
    if (!XRRQueryExtension(dpy, &event, &error) || !XRRQueryVersion(dpy, &major, &minor) ||
        major * 100 + minor < 103)
        return a;
    Window root = RootWindow(dpy, screen);
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(dpy, root);
    if (!res)
        return a;
    RROutput primary = XRRGetOutputPrimary(dpy, root);
    bool found = false;
    for (int pass = 0; pass < 2 && !found; pass++)
        for (int i = 0; i < res->noutput && !found; i++) {
            if ((pass == 0) != (res->outputs[i] == primary))
                continue;
            XRROutputInfo *out = XRRGetOutputInfo(dpy, res, res->outputs[i]);
            if (out && out->connection != RR_Disconnected && out->crtc)
                if (XRRCrtcInfo *crtc = XRRGetCrtcInfo(dpy, res, out->crtc)) {
                    a = {crtc->x, crtc->y, (int)crtc->width, (int)crtc->height};
                    found = true;
                    XRRFreeCrtcInfo(crtc);
                }
            if (out)
                XRRFreeOutputInfo(out);
        }
    XRRFreeScreenResources(res);
#endif
    return a;
}

// Those bounds less what the desktop keeps for itself.
Area usable(const Area &bounds)
{
    int x, y, w, h;
    if (!x11::work_area(&x, &y, &w, &h))
        return bounds;
    int x0 = std::max(bounds.x, x), y0 = std::max(bounds.y, y);
    int x1 = std::min(bounds.x + bounds.w, x + w), y1 = std::min(bounds.y + bounds.h, y + h);
    return x1 > x0 && y1 > y0 ? Area{x0, y0, x1 - x0, y1 - y0} : Area{0, 0, 0, 0};
}

// The visual SDL takes for its windows.
bool sdl_visual(XVisualInfo *vi)
{
    if (std::getenv("SDL_VIDEO_X11_VISUALID"))
        return false;
    int screen = DefaultScreen(dpy), depth = DefaultDepth(dpy, screen);
    return (!std::getenv("SDL_VIDEO_X11_NODIRECTCOLOR") && XMatchVisualInfo(dpy, screen, depth, DirectColor, vi)) ||
           XMatchVisualInfo(dpy, screen, depth, TrueColor, vi) ||
           XMatchVisualInfo(dpy, screen, depth, PseudoColor, vi) ||
           XMatchVisualInfo(dpy, screen, depth, StaticColor, vi);
}

void put_title(const char *title)
{
    XStoreName(dpy, win, title);
    XChangeProperty(dpy, win, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    (const unsigned char *)title, (int)std::strlen(title));
}

// What SDL gives a window it makes: its class, hints, protocols, type and
// decorations.
void sdl_properties(const char *wm_class, const Area &bounds)
{
    hints = {};
    hints.flags = USPosition;
    hints.x = bounds.x + (bounds.w - vga::W) / 2;
    hints.y = bounds.y + (bounds.h - vga::H) / 2;
    XWMHints wm = {};
    wm.flags = InputHint | WindowGroupHint;
    wm.input = True;
    wm.window_group = win;
    XClassHint cls = {(char *)wm_class, (char *)wm_class};
    XSetWMProperties(dpy, win, nullptr, nullptr, nullptr, 0, &hints, &wm, &cls);
    long pid = (long)getpid();
    XChangeProperty(dpy, win, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace, (unsigned char *)&pid, 1);
    const char *type_name = std::getenv("SDL_X11_WINDOW_TYPE");
    bool normal = !type_name || !*type_name;
    Atom type = atom(normal ? "_NET_WM_WINDOW_TYPE_NORMAL" : type_name);
    XChangeProperty(dpy, win, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace, (unsigned char *)&type, 1);
    // The backend asks SDL not to bypass a compositor; the environment may.
    if (hint_on("SDL_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR", false)) {
        long bypass = normal ? 1 : 2;
        XChangeProperty(dpy, win, atom("_NET_WM_BYPASS_COMPOSITOR"), XA_CARDINAL, 32, PropModeReplace,
                        (unsigned char *)&bypass, 1);
    }
    Atom protocols[3] = {atom("WM_DELETE_WINDOW"), atom("WM_TAKE_FOCUS"), atom("_NET_WM_PING")};
    XSetWMProtocols(dpy, win, protocols, hint_on("SDL_VIDEO_X11_NET_WM_PING", true) ? 3 : 2);
    // Decorations through Motif's hints where a window manager knows them,
    // else the transient hint SDL falls back on.
    Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", True);
    if (motif != None) {
        long mwm[5] = {1L << 1, 0, 1, 0, 0};
        XChangeProperty(dpy, win, motif, motif, 32, PropModeReplace, (unsigned char *)mwm, 5);
    } else {
        XSetTransientForHint(dpy, win, DefaultRootWindow(dpy));
    }
}

// The icons, as window_icon::show gives them on X11.
void put_icons()
{
    std::vector<unsigned long> all = window_icon::net_wm_icon();
    x11::set_icons(all.data(), (long)all.size());
}

// Sized and placed as the picture sits on the usable area less the window
// manager's frame (picture::opening_on, as the backend's size_window).
void size(const Area &area)
{
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!x11::frame_extents(&left, &right, &top, &bottom))
        left = right = top = bottom = 0;
    picture::Opening o = picture::opening_on(area.x, area.y, area.w, area.h, left, right, top, bottom);
    hints.flags |= PMinSize;
    hints.min_width = o.min_w;
    hints.min_height = o.min_h;
    XSetWMNormalHints(dpy, win, &hints);
    XMoveResizeWindow(dpy, win, o.x, o.y, o.w, o.h);
}

Bool is_map_notify(Display *, XEvent *e, XPointer w)
{
    return e->type == MapNotify && e->xmap.window == *(Window *)w;
}

// Everything on the connection but the image's completions, which are the
// image's to read.
Bool not_completion(Display *, XEvent *e, XPointer)
{
    return e->type != x11_image::completion_event();
}

// Sends what is buffered; what that read of the connection's events is
// put where a look without reading finds it.
void settle()
{
    XFlush(dpy);
    XEventsQueued(dpy, QueuedAfterReading);
}

void drop()
{
    x11_image::close();
    x11::detach();
    if (win)
        XDestroyWindow(dpy, win);
    if (colormap)
        XFreeColormap(dpy, colormap);
    XCloseDisplay(dpy);
    dpy = nullptr;
    win = 0;
    colormap = 0;
    handed = false;
}

} // namespace

namespace first_window {

bool open(const char *title, const char *wm_class)
{
    if (!(dpy = XOpenDisplay(nullptr)))
        return false;
    XVisualInfo vi;
    x11::attach(dpy, 0);
    if (!present::image_first() || !sdl_visual(&vi)) {
        drop();
        return false;
    }
    Area bounds = display_bounds(), area = usable(bounds);
    if (area.w <= 0 || area.h <= 0)
        area = bounds;
    Window root = RootWindow(dpy, vi.screen);
    XSetWindowAttributes a = {};
    a.background_pixmap = None; // mapping paints nothing: the first thing shown is the picture
    a.border_pixel = 0;
    a.backing_store = NotUseful;
    a.override_redirect = False;
    a.colormap = colormap = XCreateColormap(dpy, root, vi.visual, vi.c_class == DirectColor ? AllocAll : AllocNone);
    a.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask | ExposureMask;
    win = XCreateWindow(dpy, root, bounds.x + (bounds.w - vga::W) / 2, bounds.y + (bounds.h - vga::H) / 2, vga::W,
                        vga::H, 0, vi.depth, InputOutput, vi.visual,
                        CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWBackingStore | CWColormap | CWEventMask,
                        &a);
    x11::attach(dpy, win);
    sdl_properties(wm_class, bounds);
    put_title(title);
    put_icons();
    size(area);
    if (!x11_image::open_lent(dpy, win)) {
        drop();
        return false;
    }
    XMapRaised(dpy, win);
    XEvent e;
    XIfEvent(dpy, &e, is_map_notify, (XPointer)&win);
    // Without a window manager nobody gives it the keyboard; SDL does that
    // for its own windows.
    if (!x11::wm_running())
        XSetInputFocus(dpy, win, RevertToNone, CurrentTime);
    present::own_image();
    return true;
}

bool opened() { return dpy; }

void set_title(const char *title)
{
    put_title(title);
    XFlush(dpy);
}

SDL_Window *hand_over()
{
    // SDL's error handler calls the one before it: ours goes until SDL's
    // connection is noted.
    x11::detach();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return nullptr;
    SDL_Window *window = SDL_CreateWindowFrom((const void *)win);
    if (!window || !x11::attach(window)) {
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
        x11::attach(dpy, win);
        return nullptr;
    }
    // SDL selects nothing on a window it did not make: what it selects on
    // its own, but the keys, which stay ours.
    Display *sdl = x11::connection();
    XSelectInput(sdl, win,
                 FocusChangeMask | EnterWindowMask | LeaveWindowMask | ExposureMask | ButtonPressMask |
                     ButtonReleaseMask | PointerMotionMask | PropertyChangeMask | StructureNotifyMask |
                     KeymapStateMask);
    XSync(sdl, False);
    XSelectInput(dpy, win, KeyPressMask | KeyReleaseMask);
    // What SDL would have seen of the window manager's placing, had it
    // watched from the start: where the window is and its frame, which SDL
    // then reads from the server (back from full screen it moves the window
    // by them). SDL is not told the window is resizable: on a window it did
    // not make that moves it by a frame it does not know yet. Where SDL sets
    // size hints instead (sizing it, full screen), keep_hints puts ours back.
    XEvent moved = {}, framed = {};
    Window child;
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, win, &a) &&
        XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, &moved.xconfigure.x, &moved.xconfigure.y,
                              &child)) {
        moved.xconfigure.type = ConfigureNotify;
        moved.xconfigure.send_event = True;
        moved.xconfigure.display = sdl;
        moved.xconfigure.event = moved.xconfigure.window = win;
        moved.xconfigure.width = a.width;
        moved.xconfigure.height = a.height;
        XPutBackEvent(sdl, &moved);
    }
    framed.xproperty.type = PropertyNotify;
    framed.xproperty.send_event = True;
    framed.xproperty.display = sdl;
    framed.xproperty.window = win;
    framed.xproperty.atom = atom("_NET_FRAME_EXTENTS");
    framed.xproperty.state = PropertyNewValue;
    XPutBackEvent(sdl, &framed);
    SDL_PumpEvents();
    // The picture goes on a connection of its own from now: Xlib reads a
    // connection's events whenever it sends on it, and those would wait
    // unseen by the backend's sleep. This one then only takes events.
    x11_image::close();
    if (!x11_image::open(DisplayString(dpy), win)) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        x11::attach(dpy, win);
        return nullptr;
    }
    present::repaint_all();
    settle();
    handed = true;
    return window;
}

void keep_hints()
{
    if (!handed)
        return;
    XSync(x11::connection(), False);
    XSetWMNormalHints(dpy, win, &hints);
    settle();
}

int fd() { return dpy ? ConnectionNumber(dpy) : -1; }

bool forward(bool readable)
{
    Display *to = x11::connection();
    // Looking reads the connection: only when something came or is queued.
    if (!dpy || !handed || !to || (!readable && XEventsQueued(dpy, QueuedAlready) == 0))
        return false;
    std::vector<XEvent> moved;
    XEvent e;
    while (XCheckIfEvent(dpy, &e, not_completion, nullptr)) {
        if (e.type == KeyPress || e.type == KeyRelease || e.type == ClientMessage) {
            e.xany.display = to;
            moved.push_back(e);
        } else if (e.type == Expose) {
            present::repaint_all(); // before SDL watched it
        }
    }
    // Put back at the head of SDL's queue one by one: the last first.
    for (auto i = moved.rbegin(); i != moved.rend(); ++i)
        XPutBackEvent(to, &*i);
    return !moved.empty();
}

void close()
{
    if (dpy)
        drop();
}

} // namespace first_window

#else // built without the X image: SDL makes the window

namespace first_window {
bool open(const char *, const char *) { return false; }
bool opened() { return false; }
void set_title(const char *) {}
SDL_Window *hand_over() { return nullptr; }
void keep_hints() {}
int fd() { return -1; }
bool forward(bool) { return false; }
void close() {}
} // namespace first_window

#endif
