// Presses and releases keys through XTest, in the order given, each named by
// its keysym: "+" down, "-" up.
//   xkey +Alt_R +Return -Return -Alt_R
// xdotool presses a modifier's first key (Alt_L) along with any other of
// it, so right Alt alone needs this.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    for (int i = 1; i < argc; i++) {
        KeySym sym = XStringToKeysym(argv[i] + 1);
        KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
        if (!code || (argv[i][0] != '+' && argv[i][0] != '-')) {
            std::fprintf(stderr, "xkey: no key %s\n", argv[i]);
            return 2;
        }
        XTestFakeKeyEvent(d, code, argv[i][0] == '+', i == 1 ? 0 : 20);
    }
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
