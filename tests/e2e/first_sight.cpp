// Sees what a new window shows first, as a window manager that maps it
// itself: asked to map a window, it reads the screen where the window goes,
// maps it with the server held (so the window's own client draws nothing
// meanwhile) and reads what mapping left there, then waits for the first
// drawing in the window (DAMAGE) and reads the window again, the server held
// once more. Usage: first_sight DIR [KEY...] (DISPLAY from the environment);
// makes DIR/watching once it redirects the root's maps, and writes
// DIR/under.rgb, DIR/mapped.rgb and DIR/first.rgb: the width and height as
// two text lines, then the pixels as RGB bytes. The KEYs (keysym names, each
// pressed and released through XTEST, or "close": the manager's close
// message) are sent the moment the window is mapped, the pointer over it,
// before its client has drawn anything. Runs until killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

Display *d;

// The pixels of a drawable's area, in the screen's 8-bit channels.
bool save(Drawable from, int x, int y, int w, int h, const std::string &path)
{
    XImage *im = XGetImage(d, from, x, y, w, h, AllPlanes, ZPixmap);
    std::string part = path + ".part"; // renamed once whole
    FILE *f = im ? std::fopen(part.c_str(), "wb") : nullptr;
    if (!f) {
        if (im)
            XDestroyImage(im);
        return false;
    }
    std::fprintf(f, "%d\n%d\n", w, h);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            unsigned long p = XGetPixel(im, i, j);
            unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
    XDestroyImage(im);
    return std::rename(part.c_str(), path.c_str()) == 0;
}

// Keys, and the close a manager sends, for the window just mapped.
void send(Window w, char **keys, int n)
{
    XWarpPointer(d, None, w, 0, 0, 0, 0, 10, 10);
    for (int i = 0; i < n; i++) {
        if (std::strcmp(keys[i], "close") == 0) {
            XEvent e = {};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, w, False, NoEventMask, &e);
            continue;
        }
        KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keys[i]));
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
    }
    XFlush(d);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || !(d = XOpenDisplay(nullptr)))
        return 1;
    std::string dir = argv[1];
    int damage_event, damage_error;
    if (!XDamageQueryExtension(d, &damage_event, &damage_error))
        return 1;
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureRedirectMask);
    XSync(d, False);
    if (FILE *f = std::fopen((dir + "/watching").c_str(), "w"))
        std::fclose(f);
    Window win = 0;
    Damage damage = 0;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapRequest && !win) {
            win = e.xmaprequest.window;
            XWindowAttributes a;
            XGetWindowAttributes(d, win, &a);
            damage = XDamageCreate(d, win, XDamageReportNonEmpty);
            XGrabServer(d);
            save(root, a.x, a.y, a.width, a.height, dir + "/under.rgb");
            XMapWindow(d, win);
            save(win, 0, 0, a.width, a.height, dir + "/mapped.rgb");
            // What mapping itself damaged is not the window's drawing.
            XDamageSubtract(d, damage, None, None);
            XSync(d, False);
            while (XCheckTypedEvent(d, damage_event + XDamageNotify, &e)) {
            }
            XUngrabServer(d);
            send(win, argv + 2, argc - 2);
            XSync(d, False);
        } else if (e.type == MapRequest) {
            XMapWindow(d, e.xmaprequest.window);
        } else if (e.type == ConfigureRequest) {
            XWindowChanges c = {e.xconfigurerequest.x, e.xconfigurerequest.y, e.xconfigurerequest.width,
                                e.xconfigurerequest.height, 0, 0, 0};
            XConfigureWindow(d, e.xconfigurerequest.window,
                             e.xconfigurerequest.value_mask & (CWX | CWY | CWWidth | CWHeight), &c);
        } else if (e.type == damage_event + XDamageNotify && damage) {
            XGrabServer(d);
            XWindowAttributes a;
            XGetWindowAttributes(d, win, &a);
            save(win, 0, 0, a.width, a.height, dir + "/first.rgb");
            XUngrabServer(d);
            XDamageDestroy(d, damage);
            damage = 0;
            XSync(d, False);
        }
    }
}
