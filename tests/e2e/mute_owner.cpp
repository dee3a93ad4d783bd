// Takes the clipboard and never hands it over, as a hung program holding it
// would: asked for its text, it says nothing. Usage: mute_owner (DISPLAY
// from the environment); prints "owner" once it owns the clipboard, then
// runs until killed.
#include <X11/Xlib.h>

#include <cstdio>

int main()
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
    XSync(d, False);
    std::puts("owner");
    std::fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
    }
}
