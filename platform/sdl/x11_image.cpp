// A connection of our own, because SDL's event pump reads every event on
// its connection and would swallow the server's "done with the image"
// events. With them the next frame waits only if the server has not yet
// read the last one, instead of a round trip (XSync) on every frame.
#include "sdl/x11_image.h"

#ifdef VELK_X11_IMAGE

#include "display/damage.h"
#include "machine/vga.h"
#include "display/picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
// Xlib's buffer, to send it without reading; its min and max macros go.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace x11_image {

namespace {

Display *dpy = nullptr;
Window win = 0;
GC gc = nullptr;
Visual *visual = nullptr;
int depth = 0;
Colormap colormap = 0;
unsigned long cells[16]; // the VGA colours' cells of the colour map,
int n_cells = 0;         // where it has them

picture::Format format;
picture::Scaler scaler;

XImage *image = nullptr;
XShmSegmentInfo segment;
bool shm_usable = false;
int completion_type = -1;
bool in_flight = false; // a shared image the server may still be reading

bool failed_request = false;
int note_error(Display *, XErrorEvent *)
{
    failed_request = true;
    return 0;
}

// Runs f with errors on any connection noted instead of reported, and
// waits for the server's answer: whether f's requests all went through.
template <typename F>
bool trapped(F f)
{
    failed_request = false;
    XSync(dpy, False);
    auto previous = XSetErrorHandler(note_error);
    f();
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return !failed_request;
}

// Waits until the server has read the shared image, so that it may change.
void wait_idle()
{
    int waited_ms = 0;
    while (in_flight) {
        while (in_flight && XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == completion_type)
                in_flight = false;
        }
        // A request that failed never completes; its error went to the
        // error handler. A second is far longer than any image takes.
        if (!in_flight || waited_ms >= 1000)
            break;
        pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, 10);
        waited_ms += 10;
    }
    in_flight = false;
}

void drop_image()
{
    if (!image)
        return;
    wait_idle();
    if (segment.shmaddr) {
        XShmDetach(dpy, &segment);
        XSync(dpy, False);
        shmdt(segment.shmaddr);
        segment.shmaddr = nullptr;
    } else {
        std::free(image->data);
    }
    image->data = nullptr;
    XDestroyImage(image);
    image = nullptr;
}

bool host_is_lsb()
{
    const uint16_t one = 1;
    return *(const uint8_t *)&one == 1;
}

// An image of w x h in shared memory, or in ours where the server cannot
// attach it (a remote server, or no room for a segment).
bool make_image(int w, int h)
{
    drop_image();
    if (shm_usable) {
        image = XShmCreateImage(dpy, visual, depth, ZPixmap, nullptr, &segment, w, h);
        segment.shmaddr = nullptr;
        if (image) {
            segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * h, IPC_CREAT | 0600);
            void *addr = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : (void *)-1;
            bool attached = false;
            if (addr != (void *)-1) {
#ifdef MADV_POPULATE_WRITE
                // Its pages at once rather than one fault at a time while
                // the first frame is drawn (about 2 ms of 6 for 1280 x 960).
                madvise(addr, (size_t)image->bytes_per_line * h, MADV_POPULATE_WRITE);
#endif
                segment.shmaddr = image->data = (char *)addr;
                segment.readOnly = True;
                attached = trapped([] { XShmAttach(dpy, &segment); });
            }
            // The segment goes away with the last of us and the server.
            if (segment.shmid >= 0)
                shmctl(segment.shmid, IPC_RMID, nullptr);
            if (attached)
                return true;
            if (addr != (void *)-1)
                shmdt(addr);
            segment.shmaddr = nullptr;
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
        }
        shm_usable = false;
    }
    image = XCreateImage(dpy, visual, depth, ZPixmap, 0, nullptr, w, h, 32, 0);
    if (!image)
        return false;
    // Pixels in our byte order; Xlib swaps them for a server of the other.
    image->byte_order = host_is_lsb() ? LSBFirst : MSBFirst;
    image->data = (char *)std::malloc((size_t)image->bytes_per_line * h);
    if (!image->data) {
        XDestroyImage(image);
        image = nullptr;
        return false;
    }
    return true;
}

// Even ramps in each field's entries of a DirectColor colour map, and the
// map installed where the server's default is no TrueColor (depth 8).
void ramp_colormap()
{
    std::vector<XColor> entries(visual->map_entries);
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    for (int i = 0; i < visual->map_entries; i++) {
        XColor &e = entries[i];
        e.pixel = 0;
        unsigned short *value[3] = {&e.red, &e.green, &e.blue};
        for (int c = 0; c < 3; c++) {
            int shift = __builtin_ctzl(masks[c]);
            unsigned long top = masks[c] >> shift;
            unsigned long v = std::min<unsigned long>(i, top);
            e.pixel |= v << shift;
            *value[c] = (unsigned short)(v * 65535 / top);
        }
        e.flags = DoRed | DoGreen | DoBlue;
    }
    // A map we may not write (not all cells ours) keeps what it has.
    trapped([&] { XStoreColors(dpy, colormap, entries.data(), (int)entries.size()); });
    if (DefaultVisual(dpy, DefaultScreen(dpy))->c_class != TrueColor)
        XInstallColormap(dpy, colormap);
}

// The VGA colours in the window's pixels: fields by the visual's masks on
// TrueColor and DirectColor, cells of the window's colour map on the others.
// SDL prefers a DirectColor visual where there is one (at every depth under
// Xvfb) and fills the window's own colour map with even ramps, which makes
// its fields mean what the masks say once the map is installed. A window
// manager installs it for the window in focus; without one nobody does and
// the server shows the pixels through its default map, right only where that
// is TrueColor of the same layout, as at depths 15 to 30. At depth 8 the
// default is PseudoColor, so there we install the window's map ourselves.
bool find_format(int bytes)
{
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        if (!picture::Format::from_masks(bytes, visual->red_mask, visual->green_mask, visual->blue_mask, &format))
            return false;
        if (visual->c_class == DirectColor)
            ramp_colormap();
        return true;
    }
    picture::Format f;
    f.bytes = bytes;
    for (int i = 0; i < 16; i++) {
        XColor c = {};
        c.red = vga::palette[i][0] * 257;
        c.green = vga::palette[i][1] * 257;
        c.blue = vga::palette[i][2] * 257;
        c.flags = DoRed | DoGreen | DoBlue;
        if (!XAllocColor(dpy, colormap, &c))
            return false;
        cells[n_cells++] = c.pixel;
        f.vga[i] = (uint32_t)c.pixel;
    }
    format = f;
    return true;
}

bool sized(int w, int h)
{
    if (image && image->width == w && image->height == h)
        return true;
    if (!make_image(w, h))
        return false;
    scaler.layout(w, h, format);
    return true;
}

picture::Target target()
{
    return {(uint8_t *)image->data, image->bytes_per_line, image->width, image->height};
}

void put(const picture::Rect &r, bool last)
{
    int w = r.x1 - r.x0, h = r.y1 - r.y0;
    if (segment.shmaddr) {
        XShmPutImage(dpy, win, gc, image, r.x0, r.y0, r.x0, r.y0, w, h, last);
        in_flight = in_flight || last;
    } else {
        XPutImage(dpy, win, gc, image, r.x0, r.y0, r.x0, r.y0, w, h);
    }
}

} // namespace

bool open(const char *server, unsigned long window)
{
    dpy = server ? XOpenDisplay(server) : nullptr;
    if (!dpy)
        return false;
    win = window;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, win, &a)) {
        close();
        return false;
    }
    visual = a.visual;
    depth = a.depth;
    colormap = a.colormap;
    int major, minor;
    Bool pixmaps;
    shm_usable = XShmQueryVersion(dpy, &major, &minor, &pixmaps) &&
                 (ImageByteOrder(dpy) == LSBFirst) == host_is_lsb();
    completion_type = shm_usable ? XShmGetEventBase(dpy) + ShmCompletion : -1;
    gc = XCreateGC(dpy, win, 0, nullptr);
    // The pixel size is the image's to say, so the colours come after it.
    int bytes = 0;
    if (gc && make_image(std::max(a.width, 1), std::max(a.height, 1)) && image->bits_per_pixel % 8 == 0)
        bytes = image->bits_per_pixel / 8;
    if ((bytes != 1 && bytes != 2 && bytes != 4) || !find_format(bytes)) {
        close();
        return false;
    }
    scaler.layout(image->width, image->height, format);
    return true;
}

void close()
{
    if (!dpy)
        return;
    drop_image();
    if (n_cells > 0)
        XFreeColors(dpy, colormap, cells, n_cells, 0);
    n_cells = 0;
    if (gc)
        XFreeGC(dpy, gc);
    gc = nullptr;
    XCloseDisplay(dpy);
    dpy = nullptr;
}

bool present(bool all)
{
    if (!dpy)
        return false;
    if (all) {
        // The size the X window really has, which SDL may not know (full
        // screen asked of a window manager that ignored it).
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, win, &a) || !sized(std::max(a.width, 1), std::max(a.height, 1)))
            return false;
    }
    wait_idle();
    picture::Target t = target();
    static std::vector<picture::Rect> rects;
    rects.clear();
    if (all) {
        damage::take_all();
        rects.push_back(scaler.draw_all(t));
    } else {
        damage::changed_runs(false, [&](int x0, int y0, int x1, int y1) {
            picture::Rect r = scaler.draw(t, x0, y0, x1, y1);
            if (!r.empty())
                rects.push_back(r);
        });
    }
    for (size_t i = 0; i < rects.size(); i++)
        put(rects[i], i + 1 == rects.size());
    // Sent without XFlush, which would also read the connection: the
    // server's answer is read when the next frame needs the image.
    if (!rects.empty()) {
        LockDisplay(dpy);
        _XSend(dpy, nullptr, 0);
        UnlockDisplay(dpy);
    }
    return true;
}

} // namespace x11_image

#else // built without Xlib's shared-memory extension: never open

namespace x11_image {
bool open(const char *, unsigned long) { return false; }
void close() {}
bool is_open() { return false; }
bool present(bool) { return false; }
} // namespace x11_image

#endif
