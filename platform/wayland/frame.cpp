// The surface in libdecor's frame (xdg-shell, and a title bar drawn by its
// plugin where the compositor draws none), and its sizes: the opening size,
// the size each configuration gives, full screen and back.
#include "wayland/client.h"

#include "display/picture.h"
#include "host/ending.h"
#include "host/system.h"
#include "machine/vga.h"

#include <dlfcn.h>
#include <libdecor.h>
#include <link.h>
#include <wayland-client.h>

#include <string>
#include <vector>

namespace wayland {

namespace {

void surface_enter(void *, wl_surface *, wl_output *output) { surface_on(output, true); }
void surface_leave(void *, wl_surface *, wl_output *output) { surface_on(output, false); }
const wl_surface_listener surface_listener = {surface_enter, surface_leave};

void decor_error(libdecor *, libdecor_error, const char *)
{
    client.decor_failed = true;
}
libdecor_interface decor_interface = [] {
    libdecor_interface i{};
    i.error = decor_error;
    return i;
}();

// Whether libdecor draws the frame with a plugin of its own. Without one
// (none installed, or LIBDECOR_PLUGIN_DIR naming an empty folder) it frames
// the surface with no decorations, and that fallback cannot be asked for its
// borders: it writes them through the pointers translating a coordinate
// leaves null. A plugin libdecor uses stays loaded, and says what it is.
bool plugin_in_use = false;

bool plugin_loaded()
{
    std::vector<std::string> loaded;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *names) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string> *>(names)->push_back(info->dlpi_name);
            return 0;
        },
        &loaded);
    for (const std::string &name : loaded) {
        void *lib = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        bool plugin = lib && dlsym(lib, "libdecor_plugin_description");
        if (lib)
            dlclose(lib);
        if (plugin)
            return true;
    }
    return false;
}

// The content's opening size: the picture as it would sit on the first
// output, in real pixels (picture::opening), in surface units. Wayland
// names no work area: the window with libdecor's title bar fits the output.
void opening_size()
{
    Client &c = client;
    picture::Size open = {vga::W, vga::H};
    int s = 1;
    if (!c.outputs.empty() && c.outputs[0].w > 0 && c.outputs[0].h > 0) {
        s = c.outputs[0].scale;
        // The content's top in the window: the title bar's height, once
        // the frame has a state to draw it in (none without a plugin, and
        // none where the compositor draws the frame itself).
        int left = 0, top = 0;
        if (plugin_in_use)
            libdecor_frame_translate_coordinate(c.decor_frame, 0, 0, &left, &top);
        open = picture::opening(c.outputs[0].w, c.outputs[0].h - top * s);
    }
    c.floating_w = (open.w + s - 1) / s;
    c.floating_h = (open.h + s - 1) / s;
}

void frame_configure(libdecor_frame *f, libdecor_configuration *conf, void *)
{
    Client &c = client;
    int w = 0, h = 0;
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    libdecor_configuration_get_window_state(conf, &state);
    bool was = c.fullscreen;
    c.fullscreen = state & LIBDECOR_WINDOW_STATE_FULLSCREEN;
    if (c.fullscreen != was) {
        show_cursor();
        ending::full_screen(c.fullscreen);
    }
    bool chosen = !libdecor_configuration_get_content_size(conf, f, &w, &h) || w <= 0 || h <= 0;
    if (chosen) {
        w = c.floating_w;
        h = c.floating_h;
    }
    if (!(state & (LIBDECOR_WINDOW_STATE_FULLSCREEN | LIBDECOR_WINDOW_STATE_MAXIMIZED))) {
        c.floating_w = w;
        c.floating_h = h;
    }
    libdecor_state *s = libdecor_state_new(w, h);
    libdecor_frame_commit(f, s, conf);
    libdecor_state_free(s);
    // The title bar's height is known once the frame has its first state:
    // the size chosen then is chosen again with it counted.
    if (chosen && !c.configured && !c.fullscreen) {
        opening_size();
        if (c.floating_w != w || c.floating_h != h) {
            w = c.floating_w;
            h = c.floating_h;
            s = libdecor_state_new(w, h);
            libdecor_frame_commit(f, s, nullptr);
            libdecor_state_free(s);
        }
    }
    if (w != c.width || h != c.height || !c.configured)
        c.repaint = true;
    c.width = w;
    c.height = h;
    c.configured = true;
}
void frame_close(libdecor_frame *, void *)
{
    ending::window_closed();
}
void frame_commit(libdecor_frame *, void *)
{
    wl_surface_commit(client.surface);
}
void frame_dismiss_popup(libdecor_frame *, const char *, void *) {}
libdecor_frame_interface frame_interface = [] {
    libdecor_frame_interface i{};
    i.configure = frame_configure, i.close = frame_close, i.commit = frame_commit;
    i.dismiss_popup = frame_dismiss_popup;
    return i;
}();

} // namespace

// The surface in its frame, mapped at the opening size; false where
// libdecor cannot frame it.
bool decorate(const char *title, const char *app_id)
{
    Client &c = client;
    c.surface = wl_compositor_create_surface(c.compositor);
    wl_surface_add_listener(c.surface, &surface_listener, nullptr);
    c.decor = libdecor_new(c.display, &decor_interface);
    plugin_in_use = c.decor && plugin_loaded();
    c.decor_frame = c.decor ? libdecor_decorate(c.decor, c.surface, &frame_interface, nullptr) : nullptr;
    if (!c.decor_frame)
        return false;
    libdecor_frame_set_title(c.decor_frame, title);
    libdecor_frame_set_app_id(c.decor_frame, app_id);
    libdecor_frame_set_min_content_size(c.decor_frame, vga::W / 4, vga::H / 4);
    opening_size();
    libdecor_frame_map(c.decor_frame);
    return true;
}

void undecorate()
{
    Client &c = client;
    if (c.decor_frame)
        libdecor_frame_unref(c.decor_frame);
    if (c.decor)
        libdecor_unref(c.decor);
    if (c.surface)
        wl_surface_destroy(c.surface);
}

void set_title(const char *title)
{
    if (client.decor_frame)
        libdecor_frame_set_title(client.decor_frame, title);
}

void toggle_fullscreen()
{
    if (client.fullscreen)
        libdecor_frame_unset_fullscreen(client.decor_frame);
    else
        libdecor_frame_set_fullscreen(client.decor_frame, nullptr);
}

} // namespace wayland
