// The connection to the compositor, its globals, and the outputs: their
// size for the opening size, their scale for HiDPI.
#include "wayland/client.h"

#include "atspi/atspi.h"

#include "host/ending.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>

namespace wayland {

int64_t now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void lost()
{
    ending::end(ending::Why::display_lost);
}

namespace {

void output_geometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *, const char *,
                     int32_t)
{
}
void output_mode(void *data, wl_output *, uint32_t flags, int32_t w, int32_t h, int32_t)
{
    if (!(flags & WL_OUTPUT_MODE_CURRENT))
        return;
    for (Output &o : client.outputs)
        if (o.name == (uint32_t)(uintptr_t)data)
            o.w = w, o.h = h;
}
void output_done(void *, wl_output *) {}
void output_scale(void *data, wl_output *, int32_t factor)
{
    for (Output &o : client.outputs)
        if (o.name == (uint32_t)(uintptr_t)data)
            o.scale = std::max(1, factor);
    rescale();
}
const wl_output_listener output_listener = [] {
    wl_output_listener l{};
    l.geometry = output_geometry, l.mode = output_mode, l.done = output_done, l.scale = output_scale;
    return l;
}();

void global(void *, wl_registry *r, uint32_t name, const char *interface, uint32_t version)
{
    auto bind = [&](const wl_interface *i, uint32_t want) {
        return wl_registry_bind(r, name, i, std::min(version, want));
    };
    Client &c = client;
    if (!std::strcmp(interface, wl_compositor_interface.name) && !c.compositor) {
        c.compositor = (wl_compositor *)bind(&wl_compositor_interface, 4);
    } else if (!std::strcmp(interface, wl_shm_interface.name) && !c.shm) {
        c.shm = (wl_shm *)bind(&wl_shm_interface, 1);
    } else if (!std::strcmp(interface, wl_seat_interface.name) && !c.seat) {
        // The first seat's keyboard is the one typed on; a compositor with
        // no seat at all gives a window that no key reaches.
        c.seat = (wl_seat *)bind(&wl_seat_interface, 5);
        seat_listen();
    } else if (!std::strcmp(interface, wl_data_device_manager_interface.name) && !c.data_manager) {
        c.data_manager = (wl_data_device_manager *)bind(&wl_data_device_manager_interface, 3);
    } else if (!std::strcmp(interface, wl_output_interface.name) && version >= 2) {
        Output o{(wl_output *)bind(&wl_output_interface, 2), name};
        wl_output_add_listener(o.output, &output_listener, (void *)(uintptr_t)name);
        c.outputs.push_back(o);
    }
}
void global_remove(void *, wl_registry *, uint32_t name)
{
    auto &outputs = client.outputs;
    for (auto it = outputs.begin(); it != outputs.end(); ++it)
        if (it->name == name) {
            wl_output_destroy(it->output);
            outputs.erase(it);
            rescale();
            return;
        }
}
const wl_registry_listener registry_listener = {global, global_remove};

} // namespace

// The surface's buffers have the largest scale of the outputs it is on (of
// all outputs before it is on any), so that it is sharp on each.
void rescale()
{
    int s = 1;
    const auto &outputs = client.outputs;
    bool any = std::any_of(outputs.begin(), outputs.end(), [](const Output &o) { return o.entered; });
    for (const Output &o : outputs)
        if (o.entered || !any)
            s = std::max(s, o.scale);
    if (s != client.scale) {
        client.scale = s;
        client.repaint = true;
    }
}

void surface_on(wl_output *output, bool entered)
{
    for (Output &o : client.outputs)
        if (o.output == output)
            o.entered = entered;
    rescale();
}

bool connect()
{
    Client &c = client;
    c.display = wl_display_connect(nullptr);
    if (!c.display)
        return false;
    c.registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(c.registry, &registry_listener, nullptr);
    // The globals, then what the outputs and the seat say of themselves.
    return wl_display_roundtrip(c.display) >= 0 && c.compositor && c.shm && wl_display_roundtrip(c.display) >= 0;
}

void disconnect()
{
    Client &c = client;
    if (c.data_manager)
        wl_data_device_manager_destroy(c.data_manager);
    if (c.seat)
        wl_seat_destroy(c.seat);
    for (Output &o : c.outputs)
        wl_output_destroy(o.output);
    if (c.shm)
        wl_shm_destroy(c.shm);
    if (c.compositor)
        wl_compositor_destroy(c.compositor);
    if (c.registry)
        wl_registry_destroy(c.registry);
    if (c.display)
        wl_display_disconnect(c.display);
}

// The one wait of the backend: a poll on the connection's descriptor.
void dispatch(int timeout_ms)
{
    wl_display *display = client.display;
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            lost();
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        lost();
    }
    // A screen reader's bus joins the wait.
    pollfd p[1 + atspi::MAX_FDS] = {{wl_display_get_fd(display), POLLIN, 0}};
    int more = atspi::fds(p + 1, &timeout_ms);
    int n = poll(p, 1 + more, timeout_ms);
    if (n > 0 && p[0].revents) {
        if (wl_display_read_events(display) < 0)
            lost();
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0)
        lost();
    atspi::dispatch();
}

} // namespace wayland
