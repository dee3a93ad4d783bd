// A host to start from: every name of host/host.h, each stubbed with what it
// must do, in standard C++ alone. As it is, a program built with it runs and
// saves (tests/host.cmake runs one), but nothing it writes is safe: copy it
// to host/system_NAME.cpp and host/save_NAME.cpp, choose them in
// host/CMakeLists.txt, and do what each comment asks, host/system_posix.cpp
// and host/save_posix.cpp beside you.
#include "host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Must write all of it or return false, and never wait for a stream that
// takes nothing for longer than console::GIVE_UP_MS (host/console.h).
bool write_to(std::FILE *f, const char *p, size_t n) { return std::fwrite(p, 1, n, f) == n && std::fflush(f) == 0; }
bool write_out(const char *p, size_t n) { return write_to(stdout, p, n); }
bool write_err(const char *p, size_t n) { return write_to(stderr, p, n); }

} // namespace

namespace host {

Streams begin()
{
    // Must: open a standard stream closed at start on nothing, and say
    // whether standard output was missing; make a dead pipe or a file-size
    // limit a failed write; hand each signal or event that ends the process
    // from outside to ending::from_outside, one at a time, leaving those
    // ignored at start ignored; and give a message box of the system's, if
    // it has one, for a failure with no display open.
    return {write_out, write_err, false, nullptr};
}

// Must: true when nobody can read standard output (no terminal, started
// from a menu), so that a failure's text is shown by the display too.
bool console_unseen() { return false; }

// Must: the arguments in UTF-8, whatever code page the system hands main.
std::vector<std::string> utf8_arguments(int argc, char **argv) { return {argv, argv + argc}; }

// Must: end the process now, nothing registered run, nothing allocated, and
// let an ending from outside held during the save go (Windows' waits).
void quit(int status) { std::_Exit(status); }

// Must: the absolute path of name in the working folder, as the user would
// type it; empty only where the host says itself where the file went.
std::string full_path(const char *name) { return name; }

// Must: the user's data folder by the system's convention, with
// program::FOLDER under it; empty keeps no rescue files, as here, and a run
// ended early then loses its answers.
const char SEPARATOR = '/';
const char *rescue_folder() { return ""; }
// Must: say which setting names no folder, or nullptr to say nothing where
// the host keeps none by design.
const char *no_rescue_folder() { return "this host keeps no rescue files"; }
// Must: errno's words without allocating (a signal handler reports them).
const char *reason(int err) { return std::strerror(err); }
// Must: make the folder and those above it, readable by the user alone.
bool make_folder(const char *) { return false; }
// Must: create path only if it does not exist, readable by the user alone,
// write all of bytes, flush them to the disk, remove it again on failure,
// and allocate nothing (a signal handler keeps the answers).
Made create_new(const char *, const char *, size_t) { return Made::FAILED; }
void remove(const char *) {}
// Must: read a regular file of at most limit bytes, and refuse anything else
// without reading it all or blocking on it (a FIFO, a device).
bool read_small_file(const char *, size_t, std::string *, std::string *why)
{
    *why = "this host reads no files";
    return false;
}

} // namespace host

namespace save {

// Must: point the program's open of VELK.APP at a new file beside it (the
// working folder a new one of the save's own), so that a failure or an
// ending leaves the old VELK.APP whole; here the program writes in place.
void prepare() {}
// Must: flush the new file to the disk, give it the old one's mode, put it
// in VELK.APP's place in one step and flush the folder; on failure end the
// run through ending::end(Why::save_failed, program::CANNOT_WRITE, errno).
void commit() {}
// Must: remove the new file and its folder, and go back to the working
// folder the run had.
void abandon() {}

} // namespace save
