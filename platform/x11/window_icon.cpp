/*
 * Hands the window its largest icon through SDL, then every size through one X11 property.
 */
#include "x11/window_icon.h"

#include "x11/x11.h"

#include <SDL.h>

#include <vector>

void window_icon::show(SDL_Window *window)
{
    const Icon &large = icons[count - 1];
    SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom((void *)large.pixels, large.size, large.size, 32,
                                                           large.size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    // Comes after SDL's call because set_icons replaces the whole property, including anything SDL
    // put there on X11.
    std::vector<unsigned long> all = net_wm_icon();
    x11::set_icons(all.data(), (long)all.size());
}

std::vector<unsigned long> window_icon::net_wm_icon()
{
    std::vector<unsigned long> all;
    for (int i = 0; i < count; i++) {
        // Xlib takes 32-bit property items as unsigned long, so each pixel widens to one element;
        // a 16-pixel icon adds 2 + 256 = 258.
        all.push_back((unsigned long)icons[i].size);
        all.push_back((unsigned long)icons[i].size);
        all.insert(all.end(), icons[i].pixels, icons[i].pixels + icons[i].size * icons[i].size);
    }
    return all;
}
