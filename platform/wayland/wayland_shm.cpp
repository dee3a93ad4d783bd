// A compositor may read a buffer until it releases it, so there are two, the
// second made only once the first is still held when a frame is due (a
// compositor that copies the pixels releases at once; one that composites
// from them, as weston's pixman renderer, holds the last one attached). A
// frame with both held waits for the next. Each buffer keeps the VGA rectangles
// that changed since it was last drawn, and is brought up to date by
// redrawing just those before it is attached again.
#include "wayland/wayland_shm.h"
#include "display/damage.h"
#include "machine/vga.h"
#include "display/picture.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace wayland_shm {

namespace {

wl_display *display = nullptr;
wl_surface *surface = nullptr;
wl_shm *shm = nullptr;

picture::Format format;
picture::Scaler scaler;
int width = 0, height = 0;
bool owed = false; // changes drawn into no buffer yet, for want of a free one
// The VGA rectangles changed since the last commit (or all of it): what
// the next commit damages.
std::vector<picture::Rect> unshown;
bool unshown_all = true;

// More rectangles than this waiting for one buffer: it is redrawn whole.
constexpr size_t MAX_PENDING = 64;

struct Buffer {
    wl_buffer *buffer = nullptr;
    uint8_t *pixels = nullptr;
    size_t size = 0;
    bool busy = false;  // held by the compositor
    bool whole = true;  // to be drawn whole
    std::vector<picture::Rect> pending; // VGA rectangles changed since drawn
};
constexpr int MAX_BUFFERS = 2;
Buffer buffers[MAX_BUFFERS];
int n_buffers = 0;

void released(void *data, wl_buffer *)
{
    ((Buffer *)data)->busy = false;
}
const wl_buffer_listener buffer_listener = {released};

void drop(Buffer &b)
{
    if (b.buffer)
        wl_buffer_destroy(b.buffer);
    if (b.pixels)
        munmap(b.pixels, b.size);
    b = Buffer();
}

void drop_all()
{
    for (Buffer &b : buffers)
        drop(b);
    n_buffers = 0;
}

bool make(Buffer &b)
{
    b.buffer = wayland_shm::new_buffer(shm, width, height, WL_SHM_FORMAT_XRGB8888, &b.pixels, &b.size);
    if (!b.buffer)
        return false;
    wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
    b.whole = true;
    return true;
}

// A buffer the compositor does not hold, made if need be; null if none.
Buffer *free_buffer()
{
    wl_display_dispatch_pending(display);
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < n_buffers; i++)
            if (!buffers[i].busy)
                return &buffers[i];
        if (n_buffers < MAX_BUFFERS) {
            Buffer &b = buffers[n_buffers];
            if (!make(b)) {
                drop(b);
                return nullptr;
            }
            n_buffers++;
            return &b;
        }
        // All held: ask the compositor to catch up once.
        if (wl_display_roundtrip(display) < 0)
            return nullptr;
    }
    return nullptr;
}

} // namespace

wl_buffer *new_buffer(wl_shm *shm, int w, int h, uint32_t format, uint8_t **pixels, size_t *size)
{
    int stride = w * 4;
    size_t bytes = (size_t)stride * h;
    int fd = memfd_create("velk-window", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void *p = ftruncate(fd, (off_t)bytes) == 0 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                                               : MAP_FAILED;
    if (p == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    wl_shm_pool *pool = wl_shm_create_pool(shm, fd, (int32_t)bytes);
    wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, format);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    *pixels = (uint8_t *)p;
    *size = bytes;
    return buffer;
}

void open(wl_display *d, wl_shm *s, wl_surface *surf)
{
    display = d;
    shm = s;
    surface = surf;
    picture::Format::from_masks(4, 0xFF0000, 0x00FF00, 0x0000FF, &format);
}

void close()
{
    drop_all();
    shm = nullptr;
    display = nullptr;
    surface = nullptr;
    width = height = 0;
    owed = false;
    unshown.clear();
    unshown_all = true;
}

bool present(bool all, int w, int h)
{
    if (!shm || w <= 0 || h <= 0 || wl_display_get_error(display) != 0)
        return false;
    if (w != width || h != height) {
        drop_all();
        width = w;
        height = h;
        scaler.layout(w, h, format);
    }
    // What changed, for every buffer, and for the damage of the next commit.
    bool changed = all || owed;
    unshown_all = unshown_all || all;
    const picture::Place &p = scaler.placed();
    int s = std::max(1, p.scale ? p.scale : p.w / vga::W);
    damage::changed_runs(
        all,
        [&](int x0, int y0, int x1, int y1) {
            changed = true;
            for (int i = 0; i < n_buffers; i++) {
                Buffer &b = buffers[i];
                if (!b.whole && b.pending.size() < MAX_PENDING)
                    b.pending.push_back({x0, y0, x1, y1});
                else
                    b.whole = true;
            }
            if (unshown.size() < MAX_PENDING)
                unshown.push_back({x0, y0, x1, y1});
            else
                unshown_all = true;
        },
        std::max(1, damage::RECT_COST / (s * s)));
    if (!changed)
        return true; // the buffer attached last shows it all
    if (all)
        for (int i = 0; i < n_buffers; i++)
            buffers[i].whole = true;
    Buffer *b = free_buffer();
    if (!b) {
        owed = true;
        return wl_display_get_error(display) == 0;
    }
    owed = false;
    picture::Target t = {b->pixels, width * 4, width, height};
    if (b->whole)
        scaler.draw_all(t);
    else
        for (const picture::Rect &r : b->pending)
            scaler.draw(t, r.x0, r.y0, r.x1, r.y1);
    b->whole = false;
    b->pending.clear();
    // Up to date, the buffer differs from the one shown only in what
    // changed since that one was committed: only that is damaged.
    bool damage_buffer = wl_proxy_get_version((wl_proxy *)surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    if (unshown_all || !damage_buffer) // surface coordinates: any buffer scale is at most this
        damage_buffer ? wl_surface_damage_buffer(surface, 0, 0, width, height)
                      : wl_surface_damage(surface, 0, 0, width, height);
    else
        for (const picture::Rect &r : unshown) {
            picture::Rect d = scaler.span(r.x0, r.y0, r.x1, r.y1);
            if (!d.empty())
                wl_surface_damage_buffer(surface, d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0);
        }
    unshown.clear();
    unshown_all = false;
    b->busy = true;
    wl_surface_attach(surface, b->buffer, 0, 0);
    wl_surface_commit(surface);
    wl_display_flush(display);
    return wl_display_get_error(display) == 0;
}

} // namespace wayland_shm
