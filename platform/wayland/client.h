// The Wayland client's state, one struct for the whole connection, and the
// calls its parts make of each other. The parts, by job: the connection
// and its outputs (connection.cpp), the frame and its sizes (frame.cpp),
// the seat and its keys and pointer (seat.cpp), the selection a paste reads
// (selection.cpp); window.cpp opens, waits and closes, and is the row.
#pragma once
#include "evdev/xkb_keys.h"

#include <cstdint>
#include <string>
#include <vector>

struct libdecor;
struct libdecor_frame;
struct wl_buffer;
struct wl_compositor;
struct wl_cursor_theme;
struct wl_data_device;
struct wl_data_device_manager;
struct wl_data_offer;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;

namespace wayland {

struct Output {
    wl_output *output;
    uint32_t name;
    int w = 0, h = 0, scale = 1; // the current mode, in pixels
    bool entered = false;        // the surface shows on it
};

// A data offer from the compositor, with the best text type it has.
struct Offer {
    wl_data_offer *offer;
    std::string mime;
};

struct Client {
    // The connection and its globals.
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_compositor *compositor = nullptr;
    wl_shm *shm = nullptr;
    wl_seat *seat = nullptr;
    wl_data_device_manager *data_manager = nullptr;
    std::vector<Output> outputs;

    // The surface and its frame.
    wl_surface *surface = nullptr;
    libdecor *decor = nullptr;
    libdecor_frame *decor_frame = nullptr;
    bool decor_failed = false;
    bool configured = false;
    bool fullscreen = false;
    bool repaint = true;
    int width = 0, height = 0;          // the content's size, in surface units
    int floating_w = 0, floating_h = 0; // the size asked for out of full screen
    int scale = 1;                      // buffer pixels per surface unit

    // The seat's keyboard and pointer: the pointer's last entry into the
    // window (its serial is what set_cursor answers) and the arrow shown
    // over the window (cursor.cpp), from the cursor theme, in a buffer of
    // its own or in the whole theme's where only libwayland-cursor has one.
    wl_keyboard *keyboard = nullptr;
    XkbKeys keys;
    wl_pointer *pointer = nullptr;
    bool pointer_in = false;
    uint32_t pointer_serial = 0;
    struct Arrow {
        wl_buffer *buffer = nullptr;
        int w = 0, h = 0, hot_x = 0, hot_y = 0;
    } arrow;
    bool arrow_tried = false;
    wl_cursor_theme *cursor_theme = nullptr;
    wl_surface *cursor_surface = nullptr;

    // The selection: what the compositor offers, and whether it is text.
    wl_data_device *data_device = nullptr;
    wl_data_offer *selection = nullptr;
    std::vector<Offer> offers;
};

extern Client client;

// Milliseconds of the monotonic clock, for the keys' repeats and deadlines.
int64_t now_ms();

// connection.cpp
bool connect();
void disconnect();
// Handles what has come, then sleeps on the connection for at most
// timeout_ms and handles what came then; the display lost if it failed.
void dispatch(int timeout_ms);
[[noreturn]] void lost();
// The buffers' scale: the largest of the outputs the surface is on.
void rescale();
// The surface entered an output, or left it.
void surface_on(wl_output *output, bool entered);

// frame.cpp
bool decorate(const char *title, const char *app_id);
void undecorate();
void set_title(const char *title);
void toggle_fullscreen();

// seat.cpp
void seat_listen();
void seat_drop();
// Shows the pointer's arrow, or none over the picture in full screen.
void show_cursor();

// cursor.cpp
// The arrow (client.arrow), made when first wanted; false if there is none.
bool arrow_ready();
void arrow_drop();

// selection.cpp
void selection_open();
void selection_drop();
// Types the selection's first line, as kbd::paste says.
void paste();

} // namespace wayland
