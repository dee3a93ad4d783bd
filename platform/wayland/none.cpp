// Built without libwayland-client, libdecor or xkbcommon: there is no
// Wayland window.
#include "window/backend.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Fills the Wayland slot in the window backends with a table whose open always fails, leaving in
// why a message that names the display; the other entries do nothing, or return 0 or false.
bool open(const char *, const char *, const char *, char *why, size_t why_size)
{
    const char *name = std::getenv("WAYLAND_DISPLAY");
    std::snprintf(why, why_size, "the Wayland compositor %s could not be reached or refused the window",
                  name && *name ? name : "wayland-0");
    return false;
}
void nothing() {}
int no_hz() { return 0; }
bool no_picture() { return false; }
void no_wait(int) {}
void no_title(const char *) {}

} // namespace

extern "C" const velk_window_backend velk_wayland_backend = {
    open, nothing, no_hz, no_picture, nothing, no_wait, no_title,
};
