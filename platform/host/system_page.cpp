// The process around the program in a web page. Its standard streams are
// the page's (printed into it once the run has ended, so they never block
// and nobody reads them meanwhile), nothing from outside ends a run, and a
// file in the page's memory would go with the page: its output shows the
// lines instead of a rescue file.
#include "host/host.h"

#include <cstring>
#include <unistd.h>

namespace {

bool write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k <= 0)
            return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

bool write_out(const char *p, size_t n) { return write_all(1, p, n); }
bool write_err(const char *p, size_t n) { return write_all(2, p, n); }

} // namespace

namespace host {

Streams begin() { return {write_out, write_err, false, nullptr}; }

void quit(int status) { _exit(status); }

bool console_unseen() { return true; }

std::vector<std::string> utf8_arguments(int argc, char **argv) { return {argv, argv + argc}; }

// The page hands the file over itself and says where it went.
std::string full_path(const char *) { return ""; }

const char SEPARATOR = '/';
// None by design: the page's output shows the lines.
const char *no_rescue_folder() { return nullptr; }
const char *reason(int err) { return std::strerror(err); }
const char *rescue_folder() { return ""; }
bool make_folder(const char *) { return false; }
Made create_new(const char *, const char *, size_t) { return Made::FAILED; }
void remove(const char *) {}

// A page is given no files to read.
bool read_small_file(const char *, size_t, std::string *, std::string *why)
{
    *why = "no files to read in a web page";
    return false;
}

} // namespace host
