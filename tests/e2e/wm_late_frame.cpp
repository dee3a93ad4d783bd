// A window manager that does nothing but promise to tell a window its frame,
// and tells it late, as one still busy starting does: a frame of 4 pixels
// with a title bar of 100 set on the window 50 ms after it was asked. The
// root names itself as the manager's check window. DISPLAY from the
// environment; runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

int main()
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    Window root = DefaultRootWindow(d);
    Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    XSelectInput(d, root, SubstructureNotifyMask);
    long check = (long)root, supported = (long)request;
    XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32, PropModeReplace,
                    (unsigned char *)&check, 1);
    XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    (unsigned char *)&supported, 1);
    XSync(d, False);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != ClientMessage || e.xclient.message_type != request)
            continue;
        usleep(50000);
        long frame[4] = {4, 4, 100, 4}; // left, right, top, bottom
        XChangeProperty(d, e.xclient.window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                        PropModeReplace, (unsigned char *)frame, 4);
        XFlush(d);
    }
}
