#include "host/console.h"
#include "host/console_cout.h"
#include "host/rescue_file.h"
#include "host/system.h"
#include "program/program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

console::Writer out, err;
bool lost = false;
std::string *kept; // everything written, for stderr should stdout fail
int reason = -1;   // errno of a failure reported during the save; 0 shown
std::string *reason_said; // the line that said it

// Made at start and never destroyed: cout is flushed at exit, after
// static objects may be gone.
alignas(std::string) unsigned char kept_store[sizeof(std::string)];

// Nothing can be written before the host has given its streams.
void must_be_started()
{
    if (kept)
        return;
    std::fputs("velk: the console is written to before host::start (host/start.h)\n", stderr);
    std::abort();
}

void write_reason()
{
    // The program's only file is the one it saves.
    std::string line = std::string(program::FILE_NAME) + ": " + std::strerror(reason) + "\n";
    err(line.data(), line.size());
    reason_said = new std::string(line);
}

} // namespace

namespace console {

void keep_if_lost()
{
    if (lost && holds_answers())
        rescue_keep_answers();
}

void start(Writer o, Writer e, bool stdout_lost)
{
    out = o;
    err = e;
    lost = stdout_lost;
    kept = new (kept_store) std::string;
    console_cout::install();
}

bool stdout_lost() { return lost; }
const std::string &text() { return *kept; }
bool save_failed() { return reason >= 0; }
std::string reason_line() { return reason_said ? *reason_said : ""; }
void to_stderr(const char *p, size_t n)
{
    must_be_started();
    err(p, n);
}

void to_stdout(const char *p, size_t n)
{
    if (!lost && !out(p, n))
        lost = true;
}

bool holds_answers()
{
    std::string::size_type eol = kept->find('\n');
    return eol != std::string::npos && eol + 1 < kept->size();
}

} // namespace console

void system_console_write(const char *p, size_t n)
{
    // Output during the save is the program reporting that the file failed
    // (program/program.h): the reason is the errno of the call that failed,
    // taken before any of ours.
    if (reason < 0 && system_saving())
        reason = errno;
    must_be_started();
    kept->append(p, n);
    if (!lost && !out(p, n)) {
        lost = true;
        // The part written already may have gone nowhere: all of it again.
        err(kept->data(), kept->size() - n);
    }
    if (lost)
        err(p, n);
    if (reason > 0 && std::memchr(p, '\n', n)) {
        write_reason();
        reason = 0;
    }
}

const char *system_console_text(size_t *n)
{
    must_be_started();
    *n = kept->size();
    return kept->data();
}
