// The two ways to put pixels on the screen, chosen by what the machine has:
// - an accelerated SDL_Renderer with a streaming texture, where OpenGL (or
//   whatever SDL picks) runs on a real GPU;
// - the window's own surface, scaled by us, with only changed rectangles
//   sent (MIT-SHM on X11), where it does not. SDL's GL renderer on Mesa's
//   software rasterisers (llvmpipe and friends, as under Xvfb) keeps a dozen
//   threads busy and costs more than the whole program should.
// Creating a GL context just to ask would itself load the software
// rasteriser (about 90 ms and 60 MB here), so on X11 we first ask the server
// for direct rendering (DRI3 or DRI2): without it, as on Xvfb, Xvnc or
// Xephyr, any GL would be software, and we take the surface at once. With
// it we make the renderer and still drop it if its GL turns out to be a
// software one. SDL_RENDER_DRIVER (SDL's own hint) overrides the choice:
// "software" takes the surface, any other value the renderer.
#include "sdl/present.h"

#include "display/damage.h"
#include "machine/vga.h"
#include "sdl/x11.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr;

bool repaint = true;

// --- choosing the path -------------------------------------------------------
// True if the renderer draws through a GL that runs on the CPU.
bool renderer_is_software()
{
    SDL_RendererInfo ri;
    if (SDL_GetRendererInfo(renderer, &ri) != 0 || (ri.flags & SDL_RENDERER_SOFTWARE))
        return true;
    if (std::strncmp(ri.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char *(*)(unsigned);
    auto get_string = (GetString)SDL_GL_GetProcAddress("glGetString");
    const char *name = get_string ? (const char *)get_string(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name)
        return false;
    for (const char *soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, soft))
            return true;
    return false;
}

bool make_renderer()
{
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer)
        return false;
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, vga::W, vga::H);
    if (!texture || SDL_RenderSetLogicalSize(renderer, vga::W, vga::H) != 0 ||
        SDL_RenderSetIntegerScale(renderer, SDL_TRUE) != 0) {
        if (texture)
            SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        texture = nullptr;
        renderer = nullptr;
        return false;
    }
    return true;
}

void drop_renderer()
{
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    texture = nullptr;
    renderer = nullptr;
}

bool choose_path()
{
    const char *want = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (want && *want) {
        if (SDL_strcasecmp(want, "software") == 0)
            return true;
        return make_renderer();
    }
    if (x11::direct_rendering() && make_renderer()) {
        if (!renderer_is_software())
            return true;
        drop_renderer();
    }
    return true;
}

// --- the surface path ----------------------------------------------------------

// Where the 640 x 480 picture sits in an area of w x h pixels.
struct Placement {
    int scale, x, y;
};

Placement place(int w, int h)
{
    int s = std::max(1, std::min(w / vga::W, h / vga::H));
    return {s, (w - vga::W * s) / 2, (h - vga::H * s) / 2};
}

// The part of the surface the window really shows. SDL takes the size it
// asked for as the window's size, also where nobody granted it (full screen
// asked of a window manager that ignored it): the surface then has a size
// the X window does not, and a picture centred in it would be cut off. The
// X server knows; asked only when the window's size may have changed.
int area_w, area_h;

void measure_area(const SDL_Surface *surf)
{
    area_w = surf->w;
    area_h = surf->h;
    x11::clip_to_shown(&area_w, &area_h);
}

// Draws the framebuffer rectangle [x0, x1) x [y0, y1) into the surface, each
// pixel a scale x scale block.
template <typename Pixel>
void draw_rect(SDL_Surface *surf, const Placement &p, const Pixel *rgb, int x0, int y0, int x1, int y1)
{
    int s = p.scale;
    // Clip to the area shown, which is only smaller than the picture while
    // the window is below 640 x 480.
    while (x0 < x1 && p.x + x0 * s < 0)
        x0++;
    while (x1 > x0 && p.x + x1 * s > area_w)
        x1--;
    if (x0 >= x1)
        return;
    int dx0 = p.x + x0 * s, bytes = (x1 - x0) * s * (int)sizeof(Pixel);
    for (int y = y0; y < y1; y++) {
        int first = std::max(p.y + y * s, 0), last = std::min(p.y + (y + 1) * s, area_h);
        if (first >= last)
            continue;
        const uint8_t *src = vga::fb + y * vga::W;
        uint8_t *row = (uint8_t *)surf->pixels + first * surf->pitch + dx0 * sizeof(Pixel);
        Pixel *d = (Pixel *)row;
        if (s == 1) {
            for (int x = x0; x < x1; x++)
                *d++ = rgb[src[x] & 15];
        } else {
            for (int x = x0; x < x1; x++) {
                Pixel c = rgb[src[x] & 15];
                for (int k = 0; k < s; k++)
                    *d++ = c;
            }
        }
        for (int r = first + 1; r < last; r++)
            std::memcpy((uint8_t *)surf->pixels + r * surf->pitch + dx0 * sizeof(Pixel), row, bytes);
    }
}

template <typename Pixel>
void present_surface_as(SDL_Surface *surf)
{
    Pixel rgb[16];
    for (int i = 0; i < 16; i++)
        rgb[i] = (Pixel)SDL_MapRGB(surf->format, vga::palette[i][0], vga::palette[i][1], vga::palette[i][2]);
    bool all = repaint;
    if (all) {
        measure_area(surf);
        SDL_FillRect(surf, nullptr, SDL_MapRGB(surf->format, 0, 0, 0));
    }
    // Never past the surface, should SDL have made a new one in between.
    area_w = std::min(area_w, surf->w);
    area_h = std::min(area_h, surf->h);
    Placement p = place(area_w, area_h);
    static SDL_Rect rects[vga::TILES_X * vga::TILES_Y];
    int n = 0;
    damage::changed_runs(all, [&](int x0, int y0, int x1, int y1) {
        draw_rect<Pixel>(surf, p, rgb, x0, y0, x1, y1);
        rects[n++] = {p.x + x0 * p.scale, p.y + y0 * p.scale, (x1 - x0) * p.scale, (y1 - y0) * p.scale};
    });
    if (all)
        SDL_UpdateWindowSurface(window);
    else if (n > 0)
        SDL_UpdateWindowSurfaceRects(window, rects, n);
}

void present_surface()
{
    SDL_Surface *surf = SDL_GetWindowSurface(window);
    if (!surf)
        return;
    if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0)
        return;
    if (surf->format->BytesPerPixel == 4)
        present_surface_as<uint32_t>(surf);
    else if (surf->format->BytesPerPixel == 2)
        present_surface_as<uint16_t>(surf);
    if (SDL_MUSTLOCK(surf))
        SDL_UnlockSurface(surf);
    repaint = false;
}

// --- the renderer path ---------------------------------------------------------

void present_renderer()
{
    uint32_t argb[16];
    for (int i = 0; i < 16; i++)
        argb[i] = 0xFF000000u | vga::palette[i][0] << 16 | vga::palette[i][1] << 8 | vga::palette[i][2];
    static uint32_t run[vga::W * vga::TILE];
    bool changed = repaint;
    damage::changed_runs(repaint, [&](int x0, int y0, int x1, int y1) {
        int w = x1 - x0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                run[(y - y0) * w + (x - x0)] = argb[vga::fb[y * vga::W + x] & 15];
        SDL_Rect r = {x0, y0, w, y1 - y0};
        SDL_UpdateTexture(texture, &r, run, w * 4);
        changed = true;
    });
    if (changed) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    repaint = false;
}

} // namespace

namespace present {

void open(SDL_Window *w)
{
    window = w;
    choose_path();
}

void close()
{
    if (renderer)
        drop_renderer();
    window = nullptr;
}

bool uses_renderer()
{
    return renderer;
}

void repaint_all()
{
    repaint = true;
}

void frame()
{
    if (!vga::any_dirty && !repaint)
        return;
    if (renderer)
        present_renderer();
    else
        present_surface();
}

} // namespace present
