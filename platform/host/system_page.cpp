// The process around the program in a web page. Its standard streams are
// the page's (printed into it once the run has ended, so they never block
// and nobody reads them meanwhile), nothing from outside ends a run, and a
// file in the page's memory would go with the page: its output shows the
// lines instead of a rescue file.
#include "host/system.h"
#include "host/console.h"
#include "host/rescue_file.h"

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

struct Start {
    Start() { console::start(write_out, write_err, false); }
} start;

} // namespace

void system_abort() { _exit(1); }

void system_end_held() { _exit(1); }

bool system_console_unseen() { return true; }

const char *rescue_folder() { return ""; }

namespace rescue_host {

bool make_folder(const char *) { return false; }
Made create_new(const char *, const char *, size_t) { return Made::FAILED; }
void remove(const char *) {}

} // namespace rescue_host
