// What the kernel and the BIOS layer need from a display backend (SDL2
// window, Windows window, web page, headless script, null). Exactly one
// backend is linked into a program.
#pragma once

// Opens the 640 x 480 screen, a window named title and, where the windowing
// system names applications, app_id (the desktop file's name); false when
// there is no display to show it on.
bool display_open(const char *title, const char *app_id);
// Closes it again; text mode, as far as the system has one.
void display_close();
// Called by bioskey(1) when no key is queued: returns once either a key is
// queued or the next animation pass may run.
void display_pace();
// Called when the program needs a key and none is queued: returns once one is.
void display_wait_key();
