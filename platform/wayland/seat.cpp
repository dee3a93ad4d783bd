// The seat: its keyboard, whose keys go through the compositor's keymap
// (evdev/xkb_keys.h), and its pointer, hidden over the picture in full
// screen.
#include "wayland/client.h"

#include "atspi/atspi.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

namespace wayland {

namespace {

// --- the keyboard -----------------------------------------------------------------

void keyboard_keymap(void *, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size)
{
    // Done before the format is looked at, so that another format or a failed mmap leaves this
    // null keymap and not the one from before.
    client.keys.set_keymap(nullptr);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        void *text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // The text is unmapped as soon as this returns, so set_keymap must not hold on to the
            // pointer.
            client.keys.set_keymap((const char *)text);
            munmap(text, size);
        }
    }
    ::close(fd);
}
void keyboard_enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) { atspi::focus(true); }
void keyboard_leave(void *, wl_keyboard *, uint32_t, wl_surface *)
{
    // No release arrives for a key still held when the focus goes, so the key state has to be told
    // here.
    client.keys.leave();
    atspi::focus(false);
}
// A screen reader hears each key first, by X's numbers (the evdev code
// + 8), and may keep it for itself.
bool kept_by_reader(uint32_t key, bool pressed, uint32_t time)
{
    uint32_t keysym, mods;
    std::string text;
    bool is_text;
    // The order matters: nothing is described unless a reader wants keys, and describe must
    // succeed before keysym, mods and text are read. Evdev code 30 goes out as 38.
    return atspi::wants_keys() && client.keys.describe(key, &keysym, &mods, &text, &is_text) &&
           atspi::key({pressed, key + 8, keysym, mods, time, text.c_str(), is_text});
}
void keyboard_key(void *, wl_keyboard *, uint32_t, uint32_t time, uint32_t key, uint32_t state)
{
    bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    // A key the reader keeps never reaches client.keys. The reader gets the compositor's time
    // stamp, client.keys our own clock, on which repeats and deadlines run.
    if (!kept_by_reader(key, pressed, time))
        client.keys.key(key, pressed, now_ms());
}
void keyboard_modifiers(void *, wl_keyboard *, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                        uint32_t group)
{
    client.keys.modifiers(depressed, latched, locked, group);
}
void keyboard_repeat_info(void *, wl_keyboard *, int32_t rate, int32_t delay)
{
    client.keys.repeat_info(rate, delay);
}
const wl_keyboard_listener keyboard_listener = {keyboard_keymap, keyboard_enter, keyboard_leave,
                                                keyboard_key, keyboard_modifiers, keyboard_repeat_info};

// --- the pointer ---------------------------------------------------------------------

// libdecor's title bar is a surface of its own, whose pointer it handles.
void pointer_enter(void *, wl_pointer *, uint32_t serial, wl_surface *s, wl_fixed_t, wl_fixed_t)
{
    if (s != client.surface)
        return;
    client.pointer_in = true;
    // Kept because show_cursor also runs when full screen changes, with no new entry to bring a
    // serial.
    client.pointer_serial = serial;
    show_cursor();
}
void pointer_leave(void *, wl_pointer *, uint32_t, wl_surface *s)
{
    if (s == client.surface)
        client.pointer_in = false;
}
// Motion, buttons and wheel go unused, but libwayland aborts on an event whose listener entry is
// null, so each has an empty handler.
void pointer_motion(void *, wl_pointer *, uint32_t, wl_fixed_t, wl_fixed_t) {}
void pointer_button(void *, wl_pointer *, uint32_t, uint32_t, uint32_t, uint32_t) {}
void pointer_axis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {}
void pointer_frame(void *, wl_pointer *) {}
void pointer_axis_source(void *, wl_pointer *, uint32_t) {}
void pointer_axis_stop(void *, wl_pointer *, uint32_t, uint32_t) {}
void pointer_axis_discrete(void *, wl_pointer *, uint32_t, int32_t) {}
// Comes only from seat version 8 on, and connection.cpp binds 5 at most.
void pointer_axis_value120(void *, wl_pointer *, uint32_t, int32_t) {}
const wl_pointer_listener pointer_listener = {pointer_enter,  pointer_leave,       pointer_motion,
                                              pointer_button, pointer_axis,        pointer_frame,
                                              pointer_axis_source, pointer_axis_stop, pointer_axis_discrete,
                                              pointer_axis_value120};

// --- the seat -------------------------------------------------------------------------

void seat_capabilities(void *, wl_seat *s, uint32_t caps)
{
    Client &c = client;
    bool has = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    // Capabilities can be announced again at any time; the null pointer tells a new keyboard from
    // one already held.
    if (has && !c.keyboard) {
        c.keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(c.keyboard, &keyboard_listener, nullptr);
    } else if (!has && c.keyboard) {
        wl_keyboard_destroy(c.keyboard);
        c.keyboard = nullptr;
        // A destroyed keyboard sends no leave event, so the keys are told here.
        c.keys.leave();
    }
    bool points = caps & WL_SEAT_CAPABILITY_POINTER;
    if (points && !c.pointer) {
        c.pointer = wl_seat_get_pointer(s);
        wl_pointer_add_listener(c.pointer, &pointer_listener, nullptr);
    } else if (!points && c.pointer) {
        wl_pointer_destroy(c.pointer);
        c.pointer = nullptr;
        // Stops show_cursor from using the old pointer's serial; the arrow and its surface stay
        // for a later pointer.
        c.pointer_in = false;
    }
}
void seat_name(void *, wl_seat *, const char *) {}
const wl_seat_listener seat_listener = {seat_capabilities, seat_name};

} // namespace

void show_cursor()
{
    Client &c = client;
    // frame_configure calls this wherever the pointer is; if it is outside, the next entry sets
    // the cursor.
    if (!c.pointer || !c.pointer_in)
        return;
    if (c.fullscreen) {
        // A null surface hides the pointer.
        wl_pointer_set_cursor(c.pointer, c.pointer_serial, nullptr, 0, 0);
        return;
    }
    if (!arrow_ready())
        return; // no theme: the compositor keeps what it shows
    if (!c.cursor_surface)
        c.cursor_surface = wl_compositor_create_surface(c.compositor);
    // Buffer and damage take effect together at the commit. The surface keeps scale 1, so the
    // arrow's pixels and hot spot count as surface units.
    wl_surface_attach(c.cursor_surface, c.arrow.buffer, 0, 0);
    wl_surface_damage_buffer(c.cursor_surface, 0, 0, c.arrow.w, c.arrow.h);
    wl_surface_commit(c.cursor_surface);
    wl_pointer_set_cursor(c.pointer, c.pointer_serial, c.cursor_surface, c.arrow.hot_x, c.arrow.hot_y);
}

void seat_listen()
{
    // Called as the registry announces the seat, so that its capabilities arrive within connect's
    // second roundtrip.
    wl_seat_add_listener(client.seat, &seat_listener, nullptr);
}

// Must run before disconnect, as these objects need the connection. The cursor surface goes before
// arrow_drop destroys the buffer it shows.
void seat_drop()
{
    Client &c = client;
    c.keys.close();
    if (c.keyboard)
        wl_keyboard_destroy(c.keyboard);
    if (c.pointer)
        wl_pointer_destroy(c.pointer);
    if (c.cursor_surface)
        wl_surface_destroy(c.cursor_surface);
    arrow_drop();
}

} // namespace wayland
