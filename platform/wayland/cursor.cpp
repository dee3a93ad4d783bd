// The arrow shown over the window: the cursor theme's left_ptr alone, read
// by libXcursor into a buffer of its own. wl_cursor_theme_load would read
// every cursor of the theme into its pool for this one; it stays the
// fallback where libXcursor is missing or finds no arrow (libwayland-cursor
// then has one built in). libXcursor is opened only once an arrow is
// wanted, as it brings libX11 with it.
#include "wayland/client.h"
#include "wayland/wayland_shm.h"

#include <X11/Xcursor/Xcursor.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>

namespace wayland {

namespace {

// The theme's left_ptr at size pixels, as libXcursor finds it (the theme
// XCURSOR_THEME names, else the default, along XCURSOR_PATH), in a buffer.
bool load_themed(const char *theme, int size)
{
    Client &c = client;
    void *lib = dlopen("libXcursor.so.1", RTLD_LAZY | RTLD_LOCAL);
    auto load = lib ? (decltype(&XcursorLibraryLoadImage))dlsym(lib, "XcursorLibraryLoadImage") : nullptr;
    auto destroy = lib ? (decltype(&XcursorImageDestroy))dlsym(lib, "XcursorImageDestroy") : nullptr;
    XcursorImage *image = load && destroy ? load("left_ptr", theme, size) : nullptr;
    if (!image)
        return false;
    uint8_t *pixels;
    size_t bytes;
    if (wl_buffer *buffer = wayland_shm::new_buffer(c.shm, (int)image->width, (int)image->height,
                                                    WL_SHM_FORMAT_ARGB8888, &pixels, &bytes)) {
        // Premultiplied ARGB, as the compositor takes it.
        std::memcpy(pixels, image->pixels, bytes);
        munmap(pixels, bytes);
        c.arrow = {buffer, (int)image->width, (int)image->height, (int)image->xhot, (int)image->yhot};
    }
    destroy(image);
    return c.arrow.buffer;
}

// libwayland-cursor's, the whole theme loaded for it.
void load_theme(const char *theme, int size)
{
    Client &c = client;
    c.cursor_theme = wl_cursor_theme_load(theme, size, c.shm);
    wl_cursor *arrow = c.cursor_theme ? wl_cursor_theme_get_cursor(c.cursor_theme, "left_ptr") : nullptr;
    wl_buffer *buffer = arrow && arrow->image_count ? wl_cursor_image_get_buffer(arrow->images[0]) : nullptr;
    if (buffer) {
        wl_cursor_image *image = arrow->images[0];
        c.arrow = {buffer, (int)image->width, (int)image->height, (int)image->hotspot_x, (int)image->hotspot_y};
    }
}

} // namespace

bool arrow_ready()
{
    Client &c = client;
    if (!c.arrow_tried) {
        c.arrow_tried = true;
        const char *size = std::getenv("XCURSOR_SIZE"), *theme = std::getenv("XCURSOR_THEME");
        int px = size && std::atoi(size) > 0 ? std::atoi(size) : 24;
        if (!load_themed(theme, px))
            load_theme(theme, px);
    }
    return c.arrow.buffer;
}

void arrow_drop()
{
    Client &c = client;
    if (c.cursor_theme)
        wl_cursor_theme_destroy(c.cursor_theme); // its buffers with it
    else if (c.arrow.buffer)
        wl_buffer_destroy(c.arrow.buffer);
    c.cursor_theme = nullptr;
    c.arrow = {};
    c.arrow_tried = false;
}

} // namespace wayland
