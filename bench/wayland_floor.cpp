// The floor the window on Wayland is measured against: a bare wl_shm client
// that shows the banner's noise at the scale the program opens at on that
// output and at the same rate (the generator's pixels, 10 every 1/30 s), each
// scaled square drawn and damaged only when its colour changes, in two
// buffers taken in turn as the compositor releases them, and does nothing
// else: no title bar, no keys, no text. Built as wayland_floor_decorated it
// has the program's frame instead of a bare xdg toplevel: libdecor's, title
// bar and all, with nothing else added, the floor of the program's memory
// and of its first frame.
//
// Usage: wayland_floor SECONDS PID...   (WAYLAND_DISPLAY names the compositor)
// Maps its window, waits half a second, then prints the CPU share of one core
// taken by itself and by all the given processes together over SECONDS:
// "floor_% others_%".
#include "noise.h"
#include "proc_cpu.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>
#ifdef DECORATED
#include <libdecor.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace noise;

namespace {

// Connects to the compositor, shows the scaled banner in a window and counts the CPU time spent
// while its noise changes. The registry callbacks fill these globals during the first roundtrips
// of main, which then creates the surface and waits for configured before it attaches a buffer.
// From there one loop paces the frames, takes the two CPU readings and feeds each change through
// the pending lists of both buffers.
wl_compositor *compositor;
wl_shm *shm;
xdg_wm_base *wm_base;
int out_w, out_h;
bool configured;

void global(void *, wl_registry *r, uint32_t name, const char *interface, uint32_t)
{
    // Version 4 is the first whose surfaces accept wl_surface_damage_buffer, which the drawing
    // loop uses.
    if (!std::strcmp(interface, wl_compositor_interface.name))
        compositor = (wl_compositor *)wl_registry_bind(r, name, &wl_compositor_interface, 4);
    else if (!std::strcmp(interface, wl_shm_interface.name))
        shm = (wl_shm *)wl_registry_bind(r, name, &wl_shm_interface, 1);
    else if (!std::strcmp(interface, xdg_wm_base_interface.name))
        wm_base = (xdg_wm_base *)wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
    else if (!std::strcmp(interface, wl_output_interface.name)) {
        static const wl_output_listener output_listener = [] {
            wl_output_listener l{};
            l.geometry = [](void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *,
                            const char *, int32_t) {};
            l.mode = [](void *, wl_output *, uint32_t flags, int32_t w, int32_t h, int32_t) {
                // Only a current mode counts, and the first one received stays: with several
                // outputs the later ones do not change the scale.
                if ((flags & WL_OUTPUT_MODE_CURRENT) && !out_w)
                    out_w = w, out_h = h;
            };
            // Version 2 of wl_output adds done and scale. They need a function even when ignored,
            // because libwayland aborts on an event whose listener entry is null.
            l.done = [](void *, wl_output *) {};
            l.scale = [](void *, wl_output *, int32_t) {};
            return l;
        }();
        auto *o = (wl_output *)wl_registry_bind(r, name, &wl_output_interface, 2);
        wl_output_add_listener(o, &output_listener, nullptr);
    }
}
void global_remove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registry_listener = {global, global_remove};

void ping(void *, xdg_wm_base *b, uint32_t serial)
{
    // A compositor may take a client that leaves pings unanswered for a hung one.
    xdg_wm_base_pong(b, serial);
}
const xdg_wm_base_listener wm_base_listener = {ping};

void surface_configure(void *, xdg_surface *s, uint32_t serial)
{
    // The acknowledgement has to precede the commit that answers this configure.
    xdg_surface_ack_configure(s, serial);
    configured = true;
}
const xdg_surface_listener surface_listener = {surface_configure};

void toplevel_configure(void *, xdg_toplevel *, int32_t, int32_t, wl_array *) {}
void toplevel_close(void *, xdg_toplevel *) {}
const xdg_toplevel_listener toplevel_listener = [] {
    // The rest of the listener may stay null: wm_base is bound at version 1, so the events added
    // to toplevels later are not sent.
    xdg_toplevel_listener l{};
    l.configure = toplevel_configure;
    l.close = toplevel_close;
    return l;
}();

// Position in the unscaled 640 x 480 picture, and an index into the vga table.
struct Square {
    int x, y, c;
};
struct Buffer {
    wl_buffer *buffer;
    uint32_t *pixels;
    // True from the commit until the compositor's release; meanwhile it may still read the pixels,
    // so they must not be written.
    bool busy = false;
    std::vector<Square> pending; // changed since this buffer was last drawn
};
void released(void *data, wl_buffer *)
{
    ((Buffer *)data)->busy = false;
}
const wl_buffer_listener buffer_listener = {released};

#ifdef DECORATED
libdecor_interface decor_interface = [] {
    libdecor_interface i{};
    i.error = [](libdecor *, libdecor_error, const char *message) {
        std::fprintf(stderr, "wayland_floor: libdecor: %s\n", message);
        std::exit(1);
    };
    return i;
}();
int content_w, content_h;
wl_surface *decorated_surface;
libdecor_frame_interface frame_interface = [] {
    libdecor_frame_interface i{};
    i.configure = [](libdecor_frame *f, libdecor_configuration *c, void *) {
        int w, h;
        // With no usable size in the configuration the picture's own size is taken, so content_w
        // and content_h must be set before the frame is mapped.
        if (!libdecor_configuration_get_content_size(c, f, &w, &h) || w <= 0 || h <= 0)
            w = content_w, h = content_h;
        libdecor_state *s = libdecor_state_new(w, h);
        libdecor_frame_commit(f, s, c);
        libdecor_state_free(s);
        configured = true;
    };
    i.close = [](libdecor_frame *, void *) { std::exit(0); };
    // The decorations change together with the main surface, so libdecor asks for a commit of it
    // here.
    i.commit = [](libdecor_frame *, void *) { wl_surface_commit(decorated_surface); };
    i.dismiss_popup = [](libdecor_frame *, const char *, void *) {};
    return i;
}();
#endif

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SECONDS PID...\n", argv[0]);
        return 2;
    }
    double seconds = std::atof(argv[1]);
    std::vector<std::string> others(argv + 2, argv + argc);
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_floor: no compositor\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    // The first roundtrip brings the globals and binds them; the second brings the events of what
    // was just bound, among them the output's mode.
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wm_base) {
        std::fprintf(stderr, "wayland_floor: the compositor lacks shm or xdg-shell\n");
        return 1;
    }
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, nullptr);
    // The largest whole factor that fits: 1920 x 1080 gives min(3, 2) = 2, so a 1280 x 960 picture
    // with a stride of 5120 bytes. With no mode received the sizes are 0 and the scale is 1.
    int scale = std::max(1, std::min(out_w / W, out_h / H));
    int bw = W * scale, bh = H * scale, stride = bw * 4;

    wl_surface *surface = wl_compositor_create_surface(compositor);
#ifdef DECORATED
    decorated_surface = surface;
    content_w = bw, content_h = bh;
    libdecor *decor = libdecor_new(display, &decor_interface);
    libdecor_frame *decor_frame = libdecor_decorate(decor, surface, &frame_interface, nullptr);
    libdecor_frame_set_title(decor_frame, "floor");
    libdecor_frame_set_app_id(decor_frame, "floor");
    libdecor_frame_map(decor_frame);
    while (!configured && libdecor_dispatch(decor, -1) >= 0) {
    }
#else
    xdg_surface *xs = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xs, &surface_listener, nullptr);
    xdg_toplevel *top = xdg_surface_get_toplevel(xs);
    xdg_toplevel_add_listener(top, &toplevel_listener, nullptr);
    xdg_toplevel_set_title(top, "floor");
    // A commit without a buffer asks for the first configure; xdg-shell forbids attaching a buffer
    // before that one is acknowledged.
    wl_surface_commit(surface);
    while (!configured && wl_display_dispatch(display) >= 0) {
    }
#endif

    // Two buffers, black with the banner's red frame.
    size_t size = (size_t)stride * bh;
    int fd = memfd_create("floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)(2 * size)) != 0)
        return 1;
    auto *mem = (uint8_t *)mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    wl_shm_pool *pool = wl_shm_create_pool(shm, fd, (int32_t)(2 * size));
    const uint32_t vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    std::vector<uint8_t> shown = banner();
    Buffer buffers[2];
    for (int i = 0; i < 2; i++) {
        Buffer &b = buffers[i];
        b.pixels = (uint32_t *)(mem + i * size);
        b.buffer = wl_shm_pool_create_buffer(pool, (int32_t)(i * size), bw, bh, stride, WL_SHM_FORMAT_XRGB8888);
        // The listener keeps the address of b, so the buffers must not move while events can
        // arrive.
        wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
        for (int y = 0; y < bh; y++)
            for (int x = 0; x < bw; x++) {
                int vy = y / scale, vx = x / scale;
                // shown holds rows 0 to 100 only, so the rows below are black without a lookup. At
                // scale 2, buffer pixel (2, 200) maps to (1, 100), on the red frame.
                b.pixels[(size_t)y * bw + x] = vy <= 100 && vx < W ? vga[shown[vy * W + vx]] : 0;
            }
    }
    // The buffers keep the pool's memory alive, and the mapping outlives its descriptor, so both
    // can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(surface, buffers[0].buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, bw, bh);
    wl_surface_commit(surface);
    // The first changes therefore go into the second buffer unless this one has been released by
    // then.
    buffers[0].busy = true;
    wl_display_flush(display);

    const int64_t period = 1000000000 / FRAME_HZ;
    int64_t start = now_ns(), measure_from = start + 500000000;
    int64_t measure_to = measure_from + (int64_t)(seconds * 1e9);
    double c0 = 0, o0 = 0;
    bool measuring = false;
    auto others_ns = [&] {
        double sum = 0;
        for (const std::string &pid : others) {
            double ns = process_cpu_ns(pid);
            if (ns < 0) {
                std::fprintf(stderr, "wayland_floor: cannot read process %s\n", pid.c_str());
                std::exit(1);
            }
            sum += ns;
        }
        return sum;
    };
    for (int64_t frame = 1;; frame++) {
        // Deadlines count from start, not from the last wake-up, so a late frame does not delay
        // the ones after it.
        sleep_until(start + frame * period);
#ifdef DECORATED
        // The frame's plugin handles the pointer over its title bar.
        if (libdecor_dispatch(decor, 0) < 0)
            return 1;
#else
        // This handles only events already read from the socket; the roundtrip below reads new
        // ones, releases included.
        if (wl_display_dispatch_pending(display) < 0)
            return 1;
#endif
        int64_t now = now_ns();
        if (!measuring && now >= measure_from) {
            c0 = process_cpu_ns("self"), o0 = others_ns();
            // The span is timed from the actual reading, so a late wake-up does not distort the
            // share.
            measure_from = now;
            measuring = true;
        } else if (measuring && now >= measure_to) {
            double c1 = process_cpu_ns("self"), o1 = others_ns(), ms = (now - measure_from) / 1e6;
            // Nanoseconds become milliseconds before the division: 50,000,000 ns of CPU over 5000
            // ms is 1 %.
            std::printf("%.3f %.3f\n", 100.0 * (c1 - c0) / 1e6 / ms, 100.0 * (o1 - o0) / 1e6 / ms);
            return 0;
        }
        std::vector<Square> changed;
        for (int i = 0, x, y, c; i < PASSES_PER_FRAME; i++)
            if (pass(shown, &x, &y, &c))
                changed.push_back({x, y, c});
        // Both buffers get the squares, since the one not drawn now must catch up later. Appending
        // keeps their order, so the last colour wins where a square changed twice.
        for (Buffer &b : buffers)
            b.pending.insert(b.pending.end(), changed.begin(), changed.end());
        if (changed.empty())
            continue;
        Buffer *b = !buffers[0].busy ? &buffers[0] : !buffers[1].busy ? &buffers[1] : nullptr;
        if (!b) {
            // Once this returns, the compositor has handled the requests sent so far, and any
            // release it sent before answering has set busy to false.
            wl_display_roundtrip(display);
            b = !buffers[0].busy ? &buffers[0] : !buffers[1].busy ? &buffers[1] : nullptr;
            if (!b)
                continue;
        }
        // Brought up to date, it differs from the buffer shown only in the
        // squares that changed now.
        for (const Square &s : b->pending)
            for (int y = s.y * scale; y < (s.y + 1) * scale; y++)
                std::fill_n(b->pixels + (size_t)y * bw + s.x * scale, scale, vga[s.c]);
        for (const Square &s : changed)
            wl_surface_damage_buffer(surface, s.x * scale, s.y * scale, scale, scale);
        b->pending.clear();
        b->busy = true;
        wl_surface_attach(surface, b->buffer, 0, 0);
        // The attached buffer and its damage take effect together here.
        wl_surface_commit(surface);
        // Without the flush the requests could sit in the client's queue while the loop sleeps.
        wl_display_flush(display);
    }
}
