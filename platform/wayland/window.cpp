// One connection, one event queue, all of it dispatched here: libdecor's
// frame (xdg-shell, and a title bar drawn by its plugin where the compositor
// draws none) runs its handlers from the same dispatch as ours.
//
// What it does of a backend's job (platform/README.md, "Adding a backend"):
//   frame loop     30 wakes a second; the wait sleeps on the connection
//                  (dispatch), the held key's repeats due included
//   presenting     wayland_shm.cpp: two shared-memory buffers, each commit
//                  damaging only what changed since the last
//   keys           the compositor's keymap through xkbcommon, dead keys
//                  composed by the locale's table, repeats at the rate it
//                  asks; focus lost releases all
//   paste          the keys kbd::is_paste names, from the selection's text
//   full screen    Alt+Enter (display/alt_enter.h): libdecor's full screen,
//                  the pointer hidden over it (the cursor theme's arrow
//                  over the window)
//   opening size   picture::opening of the first output's mode less
//                  libdecor's title bar
//   HiDPI          buffers at the largest scale of the outputs shown on
//   no seat        a window that no key reaches
//   display lost   rescue_display_lost when the connection fails
//   window closed  system_window_closed
#include "wayland/window.h"

#include "host/rescue.h"
#include "host/system.h"
#include "window/backend.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef VELK_WAYLAND

#include "display/alt_enter.h"
#include "display/picture.h"
#include "machine/keyboard.h"
#include "machine/vga.h"
#include "wayland/keys.h"
#include "wayland/wayland_shm.h"

#include <libdecor.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

wl_display *display = nullptr;
wl_registry *registry = nullptr;
wl_compositor *compositor = nullptr;
wl_shm *shm = nullptr;
wl_seat *seat = nullptr;
wl_keyboard *keyboard = nullptr;
wl_pointer *pointer = nullptr;
wl_data_device_manager *data_manager = nullptr;
wl_data_device *data_device = nullptr;
wl_surface *surface = nullptr;
libdecor *decor = nullptr;
libdecor_frame *decor_frame = nullptr;

bool decor_failed = false;
bool configured = false;
bool fullscreen = false;
bool repaint = true;
int width = 0, height = 0;       // the content's size, in surface units
int floating_w = 0, floating_h = 0; // the size asked for out of full screen
int scale = 1;                   // buffer pixels per surface unit

int64_t now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

[[noreturn]] void lost()
{
    rescue_display_lost();
}

// --- outputs: their size for the opening size, their scale for HiDPI -------------

struct Output {
    wl_output *output;
    uint32_t name;
    int w = 0, h = 0, scale = 1; // the current mode, in pixels
    bool entered = false;        // the surface shows on it
};
std::vector<Output> outputs;

void output_geometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *, const char *,
                     int32_t)
{
}
void output_mode(void *data, wl_output *, uint32_t flags, int32_t w, int32_t h, int32_t)
{
    if (!(flags & WL_OUTPUT_MODE_CURRENT))
        return;
    for (Output &o : outputs)
        if (o.name == (uint32_t)(uintptr_t)data)
            o.w = w, o.h = h;
}
void output_done(void *, wl_output *) {}

// The surface's buffers have the largest scale of the outputs it is on (of
// all outputs before it is on any), so that it is sharp on each.
void rescale()
{
    int s = 1;
    bool any = std::any_of(outputs.begin(), outputs.end(), [](const Output &o) { return o.entered; });
    for (const Output &o : outputs)
        if (o.entered || !any)
            s = std::max(s, o.scale);
    if (s != scale) {
        scale = s;
        repaint = true;
    }
}
void output_scale(void *data, wl_output *, int32_t factor)
{
    for (Output &o : outputs)
        if (o.name == (uint32_t)(uintptr_t)data)
            o.scale = std::max(1, factor);
    rescale();
}
const wl_output_listener output_listener = [] {
    wl_output_listener l{};
    l.geometry = output_geometry, l.mode = output_mode, l.done = output_done, l.scale = output_scale;
    return l;
}();

void surface_enter(void *, wl_surface *, wl_output *output)
{
    for (Output &o : outputs)
        if (o.output == output)
            o.entered = true;
    rescale();
}
void surface_leave(void *, wl_surface *, wl_output *output)
{
    for (Output &o : outputs)
        if (o.output == output)
            o.entered = false;
    rescale();
}
const wl_surface_listener surface_listener = {surface_enter, surface_leave};

// --- the keyboard -----------------------------------------------------------------

xkb_context *xkb = nullptr;
xkb_keymap *keymap = nullptr;
xkb_state *xkb_now = nullptr;
xkb_compose_table *compose_table = nullptr;
xkb_compose_state *compose = nullptr;

// The key being repeated, and when it repeats next; the compositor only
// says how fast keys repeat.
int repeat_rate = 25, repeat_delay_ms = 600;
uint32_t repeat_code = 0;
int64_t repeat_due = 0;
AltEnter alt_enter; // by xkb key code

bool left_alt = false, right_alt = false;

unsigned mods_now()
{
    if (!xkb_now)
        return 0;
    auto on = [](const char *name) { return xkb_state_mod_name_is_active(xkb_now, name, XKB_STATE_MODS_EFFECTIVE) > 0; };
    unsigned m = 0;
    if (on(XKB_MOD_NAME_SHIFT))
        m |= kbd::MOD_SHIFT;
    if (on(XKB_MOD_NAME_CTRL))
        m |= kbd::MOD_CTRL;
    // The keymap tells AltGr (level 3) from Alt.
    if (on("Mod5"))
        m |= kbd::MOD_ALTGR;
    else if (on(XKB_MOD_NAME_ALT) || left_alt || right_alt)
        m |= kbd::MOD_ALT;
    if (on(XKB_MOD_NAME_NUM))
        m |= kbd::MOD_NUMLOCK;
    if (on(XKB_MOD_NAME_LOGO))
        m |= kbd::MOD_META;
    return m;
}

void drop_keymap()
{
    if (compose)
        xkb_compose_state_unref(compose);
    if (compose_table)
        xkb_compose_table_unref(compose_table);
    if (xkb_now)
        xkb_state_unref(xkb_now);
    if (keymap)
        xkb_keymap_unref(keymap);
    compose = nullptr;
    compose_table = nullptr;
    xkb_now = nullptr;
    keymap = nullptr;
}

void keyboard_keymap(void *, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size)
{
    drop_keymap();
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && xkb) {
        void *text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            keymap = xkb_keymap_new_from_string(xkb, (const char *)text, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
        }
    }
    ::close(fd);
    if (!keymap)
        return;
    xkb_now = xkb_state_new(keymap);
    // Dead keys compose as the user's locale says.
    const char *locale = std::setlocale(LC_CTYPE, nullptr);
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char *v = std::getenv(name); v && *v) {
            locale = v;
            break;
        }
    compose_table = xkb_compose_table_new_from_locale(xkb, locale ? locale : "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (compose_table)
        compose = xkb_compose_state_new(compose_table, XKB_COMPOSE_STATE_NO_FLAGS);
}

void keyboard_enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
void keyboard_leave(void *, wl_keyboard *, uint32_t, wl_surface *)
{
    repeat_code = 0;
    left_alt = right_alt = false;
    alt_enter = AltEnter();
    kbd::release_all();
}

// What the key types, composed with the dead keys before it: empty for
// none, and for the control characters Ctrl makes of letters.
std::string typed(uint32_t code)
{
    xkb_keysym_t sym = xkb_state_key_get_one_sym(xkb_now, code);
    if (compose && xkb_compose_state_feed(compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose)) {
        case XKB_COMPOSE_COMPOSING:
            return "";
        case XKB_COMPOSE_CANCELLED:
            xkb_compose_state_reset(compose);
            return "";
        case XKB_COMPOSE_COMPOSED: {
            char buf[64];
            xkb_compose_state_get_utf8(compose, buf, sizeof buf);
            xkb_compose_state_reset(compose);
            return buf;
        }
        default:
            break;
        }
    }
    char buf[64];
    xkb_state_key_get_utf8(xkb_now, code, buf, sizeof buf);
    return (unsigned char)buf[0] < 0x20 || buf[0] == 0x7F ? "" : buf;
}

// The character the key types without modifiers, 0 if none.
uint32_t base_of(uint32_t code)
{
    const xkb_keysym_t *syms;
    xkb_layout_index_t layout = xkb_state_key_get_layout(xkb_now, code);
    if (xkb_keymap_key_get_syms_by_level(keymap, code, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &syms) < 1)
        return 0;
    return xkb_keysym_to_utf32(syms[0]);
}

void paste();

// A key pressed, or repeated: into the BIOS queue as the keyboard layer
// says, with the text it types; Alt+Enter switches full screen instead.
void press(uint32_t code, bool repeat)
{
    unsigned scan = wayland_keys_scan(code - 8);
    unsigned mods = mods_now();
    switch (alt_enter.down(code, scan == 0x1C || scan == 0xE01C, mods & kbd::MOD_ALT, repeat)) {
    case AltEnter::SWITCH:
        wayland_window::toggle_fullscreen();
        return;
    case AltEnter::EAT:
        return;
    case AltEnter::PASS:
        break;
    }
    uint32_t base = base_of(code);
    kbd::key_down(scan, mods, repeat, base);
    if (kbd::is_paste(scan, mods, base)) {
        paste();
        return;
    }
    std::string text = typed(code);
    if (!text.empty())
        kbd::text(text.c_str());
}

void keyboard_key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t key, uint32_t state)
{
    if (!xkb_now)
        return;
    uint32_t code = key + 8;
    if (key == 56)
        left_alt = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    if (key == 100)
        right_alt = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        press(code, false);
        bool repeats = xkb_keymap_key_repeats(keymap, code) && repeat_rate > 0;
        repeat_code = repeats ? code : 0;
        repeat_due = now_ms() + repeat_delay_ms;
        return;
    }
    if (code == repeat_code)
        repeat_code = 0;
    if (alt_enter.up(code) == AltEnter::EAT)
        return;
    kbd::key_up(wayland_keys_scan(key), mods_now());
}

void keyboard_modifiers(void *, wl_keyboard *, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                        uint32_t group)
{
    if (xkb_now)
        xkb_state_update_mask(xkb_now, depressed, latched, locked, 0, 0, group);
}

void keyboard_repeat_info(void *, wl_keyboard *, int32_t rate, int32_t delay)
{
    repeat_rate = rate;
    repeat_delay_ms = delay;
}

const wl_keyboard_listener keyboard_listener = {keyboard_keymap, keyboard_enter, keyboard_leave,
                                                keyboard_key, keyboard_modifiers, keyboard_repeat_info};

// Repeats the held key for the time that has passed; the time until the
// next repeat, -1 if none is due.
int run_repeats()
{
    if (!repeat_code)
        return -1;
    int64_t t = now_ms();
    while (repeat_code && t >= repeat_due) {
        press(repeat_code, true);
        repeat_due += 1000 / repeat_rate;
    }
    return repeat_code ? (int)(repeat_due - t) : -1;
}

// --- the clipboard ------------------------------------------------------------------

// What the compositor offers as the selection, and whether it is text.
wl_data_offer *selection = nullptr;
struct Offer {
    wl_data_offer *offer;
    std::string mime;
};
std::vector<Offer> offers;

const char *const TEXT_TYPES[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};

void offer_offer(void *, wl_data_offer *offer, const char *mime)
{
    for (Offer &o : offers)
        if (o.offer == offer) {
            for (const char *t : TEXT_TYPES) {
                if (o.mime == t)
                    return; // the better type is known already
                if (std::strcmp(mime, t) == 0) {
                    o.mime = mime;
                    return;
                }
            }
        }
}
void offer_source_actions(void *, wl_data_offer *, uint32_t) {}
void offer_action(void *, wl_data_offer *, uint32_t) {}
const wl_data_offer_listener offer_listener = {offer_offer, offer_source_actions, offer_action};

void forget(wl_data_offer *offer)
{
    if (!offer)
        return;
    offers.erase(std::remove_if(offers.begin(), offers.end(), [&](const Offer &o) { return o.offer == offer; }),
                 offers.end());
    wl_data_offer_destroy(offer);
}

void device_data_offer(void *, wl_data_device *, wl_data_offer *offer)
{
    offers.push_back({offer, ""});
    wl_data_offer_add_listener(offer, &offer_listener, nullptr);
}
void device_enter(void *, wl_data_device *, uint32_t, wl_surface *, wl_fixed_t, wl_fixed_t, wl_data_offer *offer)
{
    forget(offer); // nothing is dropped onto the window
}
void device_leave(void *, wl_data_device *) {}
void device_motion(void *, wl_data_device *, uint32_t, wl_fixed_t, wl_fixed_t) {}
void device_drop(void *, wl_data_device *) {}
void device_selection(void *, wl_data_device *, wl_data_offer *offer)
{
    if (selection != offer)
        forget(selection);
    selection = offer;
}
const wl_data_device_listener device_listener = {device_data_offer, device_enter, device_leave,
                                                 device_motion,     device_drop,  device_selection};

// Reads the selection's text from its owner (another client, through a
// pipe) and types its first line, as kbd::paste says; a second at most.
void paste()
{
    auto it = std::find_if(offers.begin(), offers.end(), [](const Offer &o) { return o.offer == selection; });
    if (!selection || it == offers.end() || it->mime.empty())
        return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    wl_data_offer_receive(selection, it->mime.c_str(), fds[1]);
    ::close(fds[1]);
    wl_display_flush(display);
    std::string text;
    int64_t deadline = now_ms() + 1000;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            text.append(buf, (size_t)n);
            // The first line is all a paste types.
            if (text.find_first_of("\r\n") != std::string::npos || text.size() > 4 * kbd::MAX_PASTE)
                break;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
        int left = (int)(deadline - now_ms());
        pollfd p = {fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
    }
    ::close(fds[0]);
    kbd::paste(text.c_str());
}

// --- the pointer: hidden over the picture in full screen ---------------------------

// The pointer's last entry into the window (its serial is what set_cursor
// answers), and the arrow shown over the window, from the cursor theme.
bool pointer_in = false;
uint32_t pointer_serial = 0;
wl_cursor_theme *cursor_theme = nullptr;
wl_surface *cursor_surface = nullptr;

void show_cursor()
{
    if (!pointer || !pointer_in)
        return;
    if (fullscreen) {
        wl_pointer_set_cursor(pointer, pointer_serial, nullptr, 0, 0);
        return;
    }
    if (!cursor_theme) {
        const char *size = std::getenv("XCURSOR_SIZE");
        int px = size && std::atoi(size) > 0 ? std::atoi(size) : 24;
        cursor_theme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), px, shm);
    }
    wl_cursor *arrow = cursor_theme ? wl_cursor_theme_get_cursor(cursor_theme, "left_ptr") : nullptr;
    wl_buffer *buffer = arrow && arrow->image_count ? wl_cursor_image_get_buffer(arrow->images[0]) : nullptr;
    if (!buffer)
        return; // no theme: the compositor keeps what it shows
    if (!cursor_surface)
        cursor_surface = wl_compositor_create_surface(compositor);
    wl_cursor_image *image = arrow->images[0];
    wl_surface_attach(cursor_surface, buffer, 0, 0);
    wl_surface_damage_buffer(cursor_surface, 0, 0, (int32_t)image->width, (int32_t)image->height);
    wl_surface_commit(cursor_surface);
    wl_pointer_set_cursor(pointer, pointer_serial, cursor_surface, (int32_t)image->hotspot_x,
                          (int32_t)image->hotspot_y);
}

// libdecor's title bar is a surface of its own, whose pointer it handles.
void pointer_enter(void *, wl_pointer *, uint32_t serial, wl_surface *s, wl_fixed_t, wl_fixed_t)
{
    if (s != surface)
        return;
    pointer_in = true;
    pointer_serial = serial;
    show_cursor();
}
void pointer_leave(void *, wl_pointer *, uint32_t, wl_surface *s)
{
    if (s == surface)
        pointer_in = false;
}
void pointer_motion(void *, wl_pointer *, uint32_t, wl_fixed_t, wl_fixed_t) {}
void pointer_button(void *, wl_pointer *, uint32_t, uint32_t, uint32_t, uint32_t) {}
void pointer_axis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {}
void pointer_frame(void *, wl_pointer *) {}
void pointer_axis_source(void *, wl_pointer *, uint32_t) {}
void pointer_axis_stop(void *, wl_pointer *, uint32_t, uint32_t) {}
void pointer_axis_discrete(void *, wl_pointer *, uint32_t, int32_t) {}
void pointer_axis_value120(void *, wl_pointer *, uint32_t, int32_t) {}
const wl_pointer_listener pointer_listener = {pointer_enter,  pointer_leave,       pointer_motion,
                                              pointer_button, pointer_axis,        pointer_frame,
                                              pointer_axis_source, pointer_axis_stop, pointer_axis_discrete,
                                              pointer_axis_value120};

// --- the seat -------------------------------------------------------------------------

void seat_capabilities(void *, wl_seat *s, uint32_t caps)
{
    bool has = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (has && !keyboard) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboard_listener, nullptr);
    } else if (!has && keyboard) {
        wl_keyboard_destroy(keyboard);
        keyboard = nullptr;
        keyboard_leave(nullptr, nullptr, 0, nullptr);
    }
    bool points = caps & WL_SEAT_CAPABILITY_POINTER;
    if (points && !pointer) {
        pointer = wl_seat_get_pointer(s);
        wl_pointer_add_listener(pointer, &pointer_listener, nullptr);
    } else if (!points && pointer) {
        wl_pointer_destroy(pointer);
        pointer = nullptr;
        pointer_in = false;
    }
}
void seat_name(void *, wl_seat *, const char *) {}
const wl_seat_listener seat_listener = {seat_capabilities, seat_name};

// --- globals ------------------------------------------------------------------------

void global(void *, wl_registry *r, uint32_t name, const char *interface, uint32_t version)
{
    auto bind = [&](const wl_interface *i, uint32_t want) {
        return wl_registry_bind(r, name, i, std::min(version, want));
    };
    if (!std::strcmp(interface, wl_compositor_interface.name) && !compositor) {
        compositor = (wl_compositor *)bind(&wl_compositor_interface, 4);
    } else if (!std::strcmp(interface, wl_shm_interface.name) && !shm) {
        shm = (wl_shm *)bind(&wl_shm_interface, 1);
    } else if (!std::strcmp(interface, wl_seat_interface.name) && !seat) {
        // The first seat's keyboard is the one typed on; a compositor with
        // no seat at all gives a window that no key reaches.
        seat = (wl_seat *)bind(&wl_seat_interface, 5);
        wl_seat_add_listener(seat, &seat_listener, nullptr);
    } else if (!std::strcmp(interface, wl_data_device_manager_interface.name) && !data_manager) {
        data_manager = (wl_data_device_manager *)bind(&wl_data_device_manager_interface, 3);
    } else if (!std::strcmp(interface, wl_output_interface.name) && version >= 2) {
        Output o{(wl_output *)bind(&wl_output_interface, 2), name};
        wl_output_add_listener(o.output, &output_listener, (void *)(uintptr_t)name);
        outputs.push_back(o);
    }
}
void global_remove(void *, wl_registry *, uint32_t name)
{
    for (auto it = outputs.begin(); it != outputs.end(); ++it)
        if (it->name == name) {
            wl_output_destroy(it->output);
            outputs.erase(it);
            rescale();
            return;
        }
}
const wl_registry_listener registry_listener = {global, global_remove};

// --- the frame ------------------------------------------------------------------------

void decor_error(libdecor *, libdecor_error, const char *)
{
    decor_failed = true;
}
libdecor_interface decor_interface = [] {
    libdecor_interface i{};
    i.error = decor_error;
    return i;
}();

void opening_size();

void frame_configure(libdecor_frame *f, libdecor_configuration *c, void *)
{
    int w = 0, h = 0;
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    libdecor_configuration_get_window_state(c, &state);
    bool was = fullscreen;
    fullscreen = state & LIBDECOR_WINDOW_STATE_FULLSCREEN;
    if (fullscreen != was)
        show_cursor();
    bool chosen = !libdecor_configuration_get_content_size(c, f, &w, &h) || w <= 0 || h <= 0;
    if (chosen) {
        w = floating_w;
        h = floating_h;
    }
    if (!(state & (LIBDECOR_WINDOW_STATE_FULLSCREEN | LIBDECOR_WINDOW_STATE_MAXIMIZED))) {
        floating_w = w;
        floating_h = h;
    }
    libdecor_state *s = libdecor_state_new(w, h);
    libdecor_frame_commit(f, s, c);
    libdecor_state_free(s);
    // The title bar's height is known once the frame has its first state:
    // the size chosen then is chosen again with it counted.
    if (chosen && !configured && !fullscreen) {
        opening_size();
        if (floating_w != w || floating_h != h) {
            w = floating_w;
            h = floating_h;
            s = libdecor_state_new(w, h);
            libdecor_frame_commit(f, s, nullptr);
            libdecor_state_free(s);
        }
    }
    if (w != width || h != height || !configured)
        repaint = true;
    width = w;
    height = h;
    configured = true;
}
void frame_close(libdecor_frame *, void *)
{
    system_window_closed();
}
void frame_commit(libdecor_frame *, void *)
{
    wl_surface_commit(surface);
}
void frame_dismiss_popup(libdecor_frame *, const char *, void *) {}
libdecor_frame_interface frame_interface = [] {
    libdecor_frame_interface i{};
    i.configure = frame_configure, i.close = frame_close, i.commit = frame_commit;
    i.dismiss_popup = frame_dismiss_popup;
    return i;
}();

// The content's opening size: the picture as it would sit on the first
// output, in real pixels (picture::opening), in surface units. Wayland
// names no work area: the window with libdecor's title bar fits the output.
void opening_size()
{
    picture::Size open = {vga::W, vga::H};
    int s = 1;
    if (!outputs.empty() && outputs[0].w > 0 && outputs[0].h > 0) {
        s = outputs[0].scale;
        // The content's top in the window: the title bar's height, once
        // the frame has a state to draw it in.
        int left = 0, top = 0;
        libdecor_frame_translate_coordinate(decor_frame, 0, 0, &left, &top);
        open = picture::opening(outputs[0].w, outputs[0].h - top * s);
    }
    floating_w = (open.w + s - 1) / s;
    floating_h = (open.h + s - 1) / s;
}

// Handles what has come, then sleeps on the connection for at most
// timeout_ms and handles what came then.
void dispatch(int timeout_ms)
{
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            lost();
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        lost();
    }
    pollfd p = {wl_display_get_fd(display), POLLIN, 0};
    int n = poll(&p, 1, timeout_ms);
    if (n > 0) {
        if (wl_display_read_events(display) < 0)
            lost();
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0)
        lost();
}

void drop_all()
{
    wayland_shm::close();
    forget(selection);
    selection = nullptr;
    while (!offers.empty())
        forget(offers.back().offer);
    if (decor_frame)
        libdecor_frame_unref(decor_frame);
    if (decor)
        libdecor_unref(decor);
    if (surface)
        wl_surface_destroy(surface);
    drop_keymap();
    if (xkb)
        xkb_context_unref(xkb);
    if (data_device)
        wl_data_device_destroy(data_device);
    if (data_manager)
        wl_data_device_manager_destroy(data_manager);
    if (keyboard)
        wl_keyboard_destroy(keyboard);
    if (pointer)
        wl_pointer_destroy(pointer);
    if (cursor_surface)
        wl_surface_destroy(cursor_surface);
    if (cursor_theme)
        wl_cursor_theme_destroy(cursor_theme);
    if (seat)
        wl_seat_destroy(seat);
    for (Output &o : outputs)
        wl_output_destroy(o.output);
    outputs.clear();
    if (shm)
        wl_shm_destroy(shm);
    if (compositor)
        wl_compositor_destroy(compositor);
    if (registry)
        wl_registry_destroy(registry);
    if (display)
        wl_display_disconnect(display);
    decor_frame = nullptr;
    decor = nullptr;
    surface = nullptr;
    xkb = nullptr;
    data_device = nullptr;
    data_manager = nullptr;
    keyboard = nullptr;
    pointer = nullptr;
    cursor_surface = nullptr;
    cursor_theme = nullptr;
    pointer_in = false;
    seat = nullptr;
    shm = nullptr;
    compositor = nullptr;
    registry = nullptr;
    display = nullptr;
    decor_failed = configured = fullscreen = false;
    width = height = floating_w = floating_h = 0;
    scale = 1;
    repeat_code = 0;
    alt_enter = AltEnter();
    left_alt = right_alt = false;
}

} // namespace

namespace wayland_window {

bool open(const char *title, const char *app_id)
{
    display = wl_display_connect(nullptr);
    if (!display)
        return false;
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    // The globals, then what the outputs and the seat say of themselves.
    if (wl_display_roundtrip(display) < 0 || !compositor || !shm || wl_display_roundtrip(display) < 0) {
        drop_all();
        return false;
    }
    xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (seat && data_manager) {
        data_device = wl_data_device_manager_get_data_device(data_manager, seat);
        wl_data_device_add_listener(data_device, &device_listener, nullptr);
    }
    rescale();
    surface = wl_compositor_create_surface(compositor);
    wl_surface_add_listener(surface, &surface_listener, nullptr);
    decor = libdecor_new(display, &decor_interface);
    decor_frame = decor ? libdecor_decorate(decor, surface, &frame_interface, nullptr) : nullptr;
    if (!decor_frame) {
        drop_all();
        return false;
    }
    libdecor_frame_set_title(decor_frame, title);
    libdecor_frame_set_app_id(decor_frame, app_id);
    libdecor_frame_set_min_content_size(decor_frame, vga::W / 4, vga::H / 4);
    opening_size();
    libdecor_frame_map(decor_frame);
    wayland_shm::open(display, shm, surface);
    // The first configuration says the size; a compositor that never sends
    // one cannot show the window.
    int64_t deadline = now_ms() + 5000;
    while (!configured && !decor_failed && wl_display_get_error(display) == 0) {
        int left = (int)(deadline - now_ms());
        if (left <= 0)
            break;
        dispatch(left);
    }
    if (!configured || decor_failed) {
        drop_all();
        return false;
    }
    repaint = true;
    return true;
}

void close()
{
    if (display)
        drop_all();
}

void repaint_all()
{
    repaint = true;
}

bool frame()
{
    if (!display || wl_display_get_error(display) != 0)
        return false;
    if (!vga::any_dirty && !repaint)
        return true;
    if (repaint)
        wl_surface_set_buffer_scale(surface, scale);
    bool ok = wayland_shm::present(repaint, width * scale, height * scale);
    repaint = false;
    return ok;
}

void wait(int timeout_ms)
{
    int due = run_repeats();
    if (due >= 0 && (timeout_ms < 0 || due < timeout_ms))
        timeout_ms = due;
    dispatch(timeout_ms);
    run_repeats();
}

void set_title(const char *title)
{
    if (decor_frame)
        libdecor_frame_set_title(decor_frame, title);
}

void toggle_fullscreen()
{
    if (fullscreen)
        libdecor_frame_unset_fullscreen(decor_frame);
    else
        libdecor_frame_set_fullscreen(decor_frame, nullptr);
}

} // namespace wayland_window

#else // built without Wayland: there is none

namespace wayland_window {
bool open(const char *, const char *) { return false; }
void close() {}
bool frame() { return false; }
void repaint_all() {}
void wait(int) {}
void set_title(const char *) {}
void toggle_fullscreen() {}
} // namespace wayland_window

#endif

// --- the backend's row -------------------------------------------------------------

namespace {

bool open_row(const char *, const char *title, const char *app_id, char *why, size_t why_size)
{
    if (wayland_window::open(title, app_id))
        return true;
    const char *name = std::getenv("WAYLAND_DISPLAY");
    std::snprintf(why, why_size, "the Wayland compositor %s could not be reached or refused the window",
                  name && *name ? name : "wayland-0");
    return false;
}

// Each wake is a round trip to the compositor.
int wake_hz() { return 30; }
void poll_events() { wayland_window::wait(0); }

} // namespace

extern "C" const velk_window_backend velk_wayland_backend = {
    "wayland",           open_row, wayland_window::close, wake_hz, wayland_window::frame, poll_events,
    wayland_window::wait, wayland_window::set_title, false,
};
