// What a host brings: the process services of one system, and nothing else.
// Each host defines every name below, in host/system_HOST.cpp and
// host/save_HOST.cpp (chosen in host/CMakeLists.txt): POSIX, Windows and the
// web page. host/template.cpp is a host that stubs each one with what it
// must do; the test build runs a program made with it, so it stays whole.
// Everything else in host/ is the same on every host and is built on these.
#pragma once
#include "host/console.h"
#include "host/failure.h"

#include <cstddef>
#include <string>
#include <vector>

namespace host {

// --- starting ----------------------------------------------------------------

// What begin hands the console.
struct Streams {
    // Standard output and error: each writes all of it or returns false, and
    // never waits longer than console::GIVE_UP_MS for a stream that takes
    // nothing, so that no stream keeps the run from ending.
    console::Writer out, err;
    // There was no standard output at start: the console writes to err.
    bool out_missing;
    // Shows a failure while no display is open (Windows' message box), or
    // nullptr where nothing can.
    FailureShow box;
};

// Sets the process up, once, before anything else of ours (host::start,
// host/start.h): a standard stream closed at start is opened on nothing, so
// that no file or display connection takes its number; a dead pipe or a
// file-size limit fails a write instead of ending the process; every ending
// from outside (a signal, a console event) is handed to ending::from_outside,
// one at a time, except those ignored at start; one held back during the
// save gives the save console::GIVE_UP_MS to end, and then the host calls
// ending::save_stuck.
Streams begin();

// The program's arguments in UTF-8, its name first: argv where main is
// given UTF-8, the system's own wide command line where main is given the
// ANSI code page (Windows).
std::vector<std::string> utf8_arguments(int argc, char **argv);

// Nobody may read standard output (started from the desktop's menu).
bool console_unseen();

// --- ending ------------------------------------------------------------------

// Ends the process at once with status, running nothing registered and
// nothing that allocates: a signal handler calls it. An ending from outside
// held back during the save goes with it.
[[noreturn]] void quit(int status);

// --- files -------------------------------------------------------------------

// The saved file's absolute path, from the working folder it was saved in
// (UTF-8); empty where the host hands the file over and says where itself.
std::string full_path(const char *name);

// The folder for rescue files by the host's convention for a user's data
// (UTF-8), under which program::FOLDER; empty when there is none. Read once.
const char *rescue_folder();
// Why there is no rescue folder, for the line saying the answers could not
// be kept ("neither XDG_DATA_HOME nor HOME names a folder"); nullptr where
// the host keeps none by design and says nothing (the web page, whose
// output shows the lines).
const char *no_rescue_folder();
// errno's words; safe in a signal handler.
const char *reason(int err);
// The separator of the folders in a path.
extern const char SEPARATOR;
// Makes folder and the folders above it that are missing, the user's alone.
bool make_folder(const char *folder);
enum class Made { MADE, EXISTS, FAILED };
// Creates the file path, which must not exist yet, only the user may read,
// holding bytes; a file that could not be written whole is removed again.
// Allocates nothing.
Made create_new(const char *path, const char *bytes, size_t size);
// Removes a file made by create_new.
void remove(const char *path);

// For --read (host/reading.h): the bytes of the regular file at path (UTF-8),
// refused without reading it all or waiting on it when it is anything else
// (a directory, a FIFO, a device) or longer than limit bytes; false with the
// reason in why.
bool read_small_file(const char *path, size_t limit, std::string *bytes, std::string *why);

} // namespace host

// --- the save (host/save.h says what it guards) --------------------------------

namespace save {

// The closing key came: the program's open of VELK.APP is to make a new file
// beside it. Ends the run, as the program's own failure would, when the save
// cannot go anywhere safe (ending::end, Why::save_failed).
void prepare();
// The program has written and closed its file: it takes VELK.APP's place.
// When that fails the run ends as the program's own failure to write would.
void commit();
// The program reported a failure: the new file goes, the old one stays.
void abandon();

} // namespace save
