// How the window's pixels reach the screen, chosen by what the machine has:
// - an accelerated SDL_Renderer with a streaming texture, where OpenGL (or
//   whatever SDL picks) runs on a real GPU;
// - without one, the picture drawn by us (display/picture.h) into the window's
//   own pixels, with only changed rectangles sent: an image put straight
//   into the X window (x11/x11_image.h), SDL's window surface on any other
//   video driver. SDL's GL renderer on Mesa's software rasterisers
//   (llvmpipe and friends, as under Xvfb) keeps a dozen threads busy and
//   costs more than the whole program should.
// On Wayland the window is another backend's, not SDL's.
// Creating a GL context just to ask would itself load the software
// rasteriser, slow to start and large, so we first ask whether a GPU
// could be there: on X11 the server's direct rendering (DRI3 or DRI2;
// without it, as on Xvfb, Xvnc or Xephyr, any GL would be software),
// elsewhere a DRM render node. With one we make the renderer and still drop
// it if its GL turns out to be a software one. SDL_RENDER_DRIVER (SDL's own
// hint) overrides the choice: "software" takes our own pixels, any other
// value the renderer. Where none of ours works the renderer is the last
// resort; without it there is no picture, and the window is not opened.
#include "x11/present.h"

#include "display/damage.h"
#include "machine/vga.h"
#include "display/picture.h"
#include "x11/x11.h"
#include "x11/x11_image.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <glob.h>
#include <vector>

namespace {

SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr;

enum class Path { none, renderer, x11_image, surface } path = Path::none;
bool on_gpu = false; // the renderer chosen for a GPU, or asked for
bool repaint = true;

// --- the renderer --------------------------------------------------------------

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

// Fitted, the picture is first drawn at an integer prescale with nearest
// neighbours into a texture of its own, which is then smoothed to its size.
SDL_Texture *prescaled = nullptr;
int prescaled_k = 0;

void drop_prescaled()
{
    if (prescaled)
        SDL_DestroyTexture(prescaled);
    prescaled = nullptr;
    prescaled_k = 0;
}

void drop_renderer()
{
    drop_prescaled();
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    texture = nullptr;
    renderer = nullptr;
}

bool make_renderer()
{
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer)
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, vga::W, vga::H);
    if (!texture)
        drop_renderer();
    return renderer;
}

// Whether GL could run on a GPU here.
bool gpu_possible()
{
    if (x11::attached())
        return x11::direct_rendering();
    glob_t g;
    bool found = glob("/dev/dri/renderD*", 0, nullptr, &g) == 0 && g.gl_pathc > 0;
    globfree(&g);
    return found;
}

// --- our own pixels --------------------------------------------------------------

picture::Format surface_format;
picture::Scaler surface_scaler;

// SDL's window surface, on video drivers other than X11.
bool present_surface()
{
    SDL_Surface *surf = SDL_GetWindowSurface(window);
    if (!surf || (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0))
        return false;
    const SDL_PixelFormat *f = surf->format;
    bool ok = picture::Format::from_masks(f->BytesPerPixel, f->Rmask, f->Gmask, f->Bmask, &surface_format);
    picture::Target t = {(uint8_t *)surf->pixels, surf->pitch, surf->w, surf->h};
    static std::vector<SDL_Rect> rects;
    rects.clear();
    if (ok) {
        if (repaint)
            surface_scaler.layout(surf->w, surf->h, surface_format);
        auto add = [](const picture::Rect &r) {
            if (!r.empty())
                rects.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
        };
        if (repaint) {
            damage::take_all();
            add(surface_scaler.draw_all(t));
        } else {
            damage::changed_runs(false, [&](int x0, int y0, int x1, int y1) {
                add(surface_scaler.draw(t, x0, y0, x1, y1));
            });
        }
    }
    if (SDL_MUSTLOCK(surf))
        SDL_UnlockSurface(surf);
    if (!ok)
        return false;
    return rects.empty() || SDL_UpdateWindowSurfaceRects(window, rects.data(), (int)rects.size()) == 0;
}

bool surface_works()
{
    SDL_Surface *surf = SDL_GetWindowSurface(window);
    picture::Format f;
    return surf && picture::Format::from_masks(surf->format->BytesPerPixel, surf->format->Rmask,
                                               surf->format->Gmask, surf->format->Bmask, &f);
}


bool present_renderer()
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
    if (!changed)
        return true;
    int ow, oh;
    if (SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0)
        return false;
    picture::Place p = picture::place(ow, oh);
    SDL_Rect dst = {p.x, p.y, p.w, p.h};
    SDL_Texture *shown = texture;
    if (p.scale == 0 && p.w > vga::W) {
        SDL_RendererInfo ri;
        int limit = SDL_GetRendererInfo(renderer, &ri) == 0 && ri.max_texture_width > 0
                        ? std::min(ri.max_texture_width / vga::W, ri.max_texture_height / vga::H)
                        : 1;
        int k = std::min(picture::prescale(p.w, vga::W), limit);
        if (k != prescaled_k) {
            drop_prescaled();
            if (k >= 2 && SDL_RenderTargetSupported(renderer))
                prescaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                              vga::W * k, vga::H * k);
            if (prescaled)
                SDL_SetTextureScaleMode(prescaled, SDL_ScaleModeLinear);
            prescaled_k = k;
        }
        if (prescaled && SDL_SetRenderTarget(renderer, prescaled) == 0) {
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer, nullptr);
            shown = prescaled;
        }
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (SDL_RenderCopy(renderer, shown, nullptr, &dst) != 0)
        return false;
    SDL_RenderPresent(renderer);
    return true;
}


// The renderer asked for (SDL_RENDER_DRIVER), if any: "software" asks for
// our own pixels.
const char *renderer_asked(bool *ours_only)
{
    const char *want = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    *ours_only = want && SDL_strcasecmp(want, "software") == 0;
    return want && *want && !*ours_only ? want : nullptr;
}

// The cheapest path that shows the picture here, or none.
Path choose_path()
{
    bool ours_only;
    on_gpu = false;
    if (renderer_asked(&ours_only))
        return (on_gpu = make_renderer()) ? Path::renderer : Path::none;
    if (!ours_only && gpu_possible() && make_renderer()) {
        if ((on_gpu = !renderer_is_software()))
            return Path::renderer;
        drop_renderer();
        // Making the renderer may have made the window anew.
        x11::attach(window);
    }
    if (x11::attached() && x11_image::open(x11::server_name(), x11::window_id()))
        return Path::x11_image;
    if (surface_works())
        return Path::surface;
    return make_renderer() ? Path::renderer : Path::none;
}

} // namespace

namespace present {

bool open(SDL_Window *w)
{
    window = w;
    repaint = true;
    path = choose_path();
    return path != Path::none;
}

bool image_first()
{
    bool ours_only;
    return !renderer_asked(&ours_only) && (ours_only || !gpu_possible());
}

void own_image()
{
    window = nullptr;
    repaint = true;
    on_gpu = false;
    path = Path::x11_image;
}

void close()
{
    drop_renderer();
    x11_image::close();
    path = Path::none;
    window = nullptr;
}

bool uses_gpu()
{
    return path == Path::renderer && on_gpu;
}

void repaint_all()
{
    repaint = true;
}

bool frame()
{
    if (!vga::any_dirty && !repaint)
        return true;
    bool ok = false;
    switch (path) {
    case Path::renderer:
        ok = present_renderer();
        break;
    case Path::x11_image:
        ok = x11_image::present(repaint);
        break;
    case Path::surface:
        ok = present_surface();
        break;
    default:
        break;
    }
    repaint = false;
    return ok;
}

} // namespace present
