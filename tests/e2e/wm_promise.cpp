// Makes the root window say that a window manager runs and does full
// screen, with none there to do it: the promise of a window manager that
// ignores the request. The root names itself as the manager's check window,
// so the claim passes the usual check. DISPLAY from the environment.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

int main()
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    Window root = DefaultRootWindow(d);
    long check = (long)root;
    XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32, PropModeReplace,
                    (unsigned char *)&check, 1);
    long supported[] = {(long)XInternAtom(d, "_NET_WM_STATE", False),
                        (long)XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False)};
    XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    (unsigned char *)supported, 2);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
