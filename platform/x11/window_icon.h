// The icons the window shows in its title bar, task bar and task switcher:
// the packaged icons' designs at 16, 32 and 64 pixels, drawn at build time
// by packaging/icongen.
#pragma once
#include <cstdint>
#include <vector>

struct SDL_Window;

namespace window_icon {

struct Icon {
    int size;
    const uint32_t *pixels; // 0xAARRGGBB, row by row
};
extern const int count;
extern const Icon icons[]; // smallest first

// Gives the window its icons: all of them on X11 (_NET_WM_ICON), so that
// each place takes the size drawn for it; the largest through SDL on other
// drivers that take one (a Wayland compositor takes the desktop file's by
// the app id).
void show(SDL_Window *window);
// All of them as _NET_WM_ICON holds them: each its width, height and pixels.
std::vector<unsigned long> net_wm_icon();

} // namespace window_icon
