// A connection of our own, because SDL's event pump reads every event on
// its connection and would swallow the server's "done with the image"
// events. With them the next frame waits only if the server has not yet
// read the last one, instead of a round trip (XSync) on every frame.
#include "x11/x11_image.h"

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
bool own_dpy = false; // opened here, not lent by the window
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
        // Of a lent connection only the completion is taken: its other
        // events are the window's. On our own nothing else matters.
        XEvent e;
        if (!own_dpy) {
            if (XPending(dpy) > 0 && XCheckTypedEvent(dpy, completion_type, &e))
                in_flight = false;
        }
        while (own_dpy && in_flight && XPending(dpy) > 0) {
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
                // the first frame is drawn, where the faults were a good
                // part of its time.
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

// The image is a strip as wide as the window and as high as the tallest row
// of tiles scaled, the most that one changed rectangle covers: the server
// holds the window's pixels, so only what is sent needs a place of ours
// (a window-sized image at 4x was a large share of the program's memory).
int win_w = 0, win_h = 0;

bool sized(int w, int h, bool anew = false)
{
    if (image && !anew && w == win_w && h == win_h)
        return true;
    scaler.layout(w, h, format);
    win_w = w;
    win_h = h;
    int rows = 1;
    for (int ty = 0; ty < vga::TILES_Y; ty++) {
        picture::Rect r = scaler.span(0, ty * vga::TILE, vga::W, (ty + 1) * vga::TILE);
        rows = std::max(rows, r.y1 - r.y0);
    }
    rows = std::min(rows, h);
    return (image && image->width == w && image->height == rows) || make_image(w, rows);
}

// The pieces of the strip waiting to be sent: where each sits in the strip
// and where it goes in the window.
struct Piece {
    int sx;
    picture::Rect r;
};
std::vector<Piece> pieces;
int strip_used = 0; // columns of the strip taken by pieces

// Up to this many bytes a frame go in the requests themselves: the server
// then needs no word back (a completion event to read on every frame) before
// the strip may change. The banner's noise is a few hundred bytes a frame.
constexpr size_t INLINE_BYTES = 64 * 1024;

void send_pieces()
{
    size_t bytes = 0;
    for (const Piece &p : pieces)
        bytes += (size_t)(p.r.x1 - p.r.x0) * (p.r.y1 - p.r.y0) * (image->bits_per_pixel / 8);
    bool shared = segment.shmaddr && bytes > INLINE_BYTES;
    for (size_t i = 0; i < pieces.size(); i++) {
        const Piece &p = pieces[i];
        int w = p.r.x1 - p.r.x0, h = p.r.y1 - p.r.y0;
        bool last = i + 1 == pieces.size();
        if (shared) {
            XShmPutImage(dpy, win, gc, image, p.sx, 0, p.r.x0, p.r.y0, w, h, last);
            in_flight = in_flight || last;
        } else {
            XPutImage(dpy, win, gc, image, p.sx, 0, p.r.x0, p.r.y0, w, h);
        }
    }
    // Sent without XFlush, which would also read the connection: the
    // server's answer is read when the strip is needed again.
    if (!pieces.empty()) {
        LockDisplay(dpy);
        _XSend(dpy, nullptr, 0);
        UnlockDisplay(dpy);
    }
    pieces.clear();
    strip_used = 0;
}

// Draws the target pixels that show VGA pixels [x0, x1) x [y0, y1) into the
// strip, beside the pieces already there; a full strip is sent first, and
// drawn into again once the server has read it.
void add(int x0, int y0, int x1, int y1)
{
    picture::Rect r = scaler.span(x0, y0, x1, y1);
    if (r.empty())
        return;
    int w = r.x1 - r.x0;
    if (strip_used + w > image->width) {
        send_pieces();
        wait_idle();
    }
    picture::Target t = {(uint8_t *)image->data, image->bytes_per_line, win_w, win_h, r.x0 - strip_used, r.y0};
    scaler.draw(t, x0, y0, x1, y1);
    pieces.push_back({strip_used, r});
    strip_used += w;
}

// Black around the picture, filled by the server.
void fill_border()
{
    const picture::Place &p = scaler.placed();
    XRectangle border[4] = {
        {0, 0, (unsigned short)win_w, (unsigned short)p.y},
        {0, (short)(p.y + p.h), (unsigned short)win_w, (unsigned short)(win_h - p.y - p.h)},
        {0, (short)p.y, (unsigned short)p.x, (unsigned short)p.h},
        {(short)(p.x + p.w), (short)p.y, (unsigned short)(win_w - p.x - p.w), (unsigned short)p.h},
    };
    XSetForeground(dpy, gc, format.vga[0]);
    for (const XRectangle &b : border)
        if (b.width > 0 && b.height > 0)
            XFillRectangle(dpy, win, gc, b.x, b.y, b.width, b.height);
}

} // namespace

static bool open_on(Display *display, unsigned long window)
{
    dpy = display;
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
    int w = std::max(a.width, 1), h = std::max(a.height, 1);
    if (gc && sized(w, h) && image->bits_per_pixel % 8 == 0)
        bytes = image->bits_per_pixel / 8;
    if ((bytes != 1 && bytes != 2 && bytes != 4) || !find_format(bytes) || !sized(w, h, true)) {
        close();
        return false;
    }
    return true;
}

bool open(const char *server, unsigned long window)
{
    own_dpy = true;
    return open_on(server ? XOpenDisplay(server) : nullptr, window);
}

bool open_lent(Display *display, unsigned long window)
{
    own_dpy = false;
    return open_on(display, window);
}

int completion_event()
{
    return dpy ? completion_type : -1;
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
    if (own_dpy)
        XCloseDisplay(dpy);
    dpy = nullptr;
    pieces.clear();
    strip_used = 0;
    win_w = win_h = 0;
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
    if (all) {
        damage::take_all();
        fill_border();
        for (int ty = 0; ty < vga::TILES_Y; ty++)
            add(0, ty * vga::TILE, vga::W, (ty + 1) * vga::TILE);
    } else {
        // A rectangle's pixels are sent scaled, so fewer of them outweigh
        // a request of its own.
        const picture::Place &p = scaler.placed();
        int s = std::max(1, p.scale ? p.scale : p.w / vga::W);
        damage::changed_runs(false, add, std::max(1, damage::RECT_COST / (s * s)));
    }
    send_pieces();
    return true;
}

} // namespace x11_image

#else // built without Xlib's shared-memory extension: never open

namespace x11_image {
bool open(const char *, unsigned long) { return false; }
bool open_lent(_XDisplay *, unsigned long) { return false; }
int completion_event() { return -1; }
void close() {}
bool present(bool) { return false; }
} // namespace x11_image

#endif
