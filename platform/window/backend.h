// A window backend as the chooser (window/display.cpp) sees it: one row of
// plain C function pointers, so that a backend can as well come from a
// shared object. Each backend defines its row as
//   extern "C" const velk_window_backend velk_NAME_backend = {...};
// and the chooser tries the rows in order, opens at most one,
// and hands the frame loop's calls and the window's title to it.
#pragma once
#include <stdbool.h>
#include <stddef.h>

extern "C" {

struct velk_window_backend {
    // Opens the window on driver (its row's name, or one the user asked
    // for that no row names, for the row that takes those) and shows
    // nothing yet; false with the reason, a lower-case clause, in why.
    bool (*open)(const char *driver, const char *title, const char *app_id, char *why, size_t why_size);
    void (*close)(void);
    // Wakes a second for the frame loop, once open.
    int (*wake_hz)(void);
    // The frame loop's calls (display/frame_loop.h): present is false once
    // the picture no longer reaches the screen.
    bool (*present)(void);
    void (*poll_events)(void);
    void (*wait_events)(int timeout_ms);
    void (*set_title)(const char *title);
};

}
