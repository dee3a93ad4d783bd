// The process around the program on Windows: its standard streams, the
// console events that end it from outside, and the save that nothing may cut
// short.
//
// A GUI program gets no standard streams from the console it was started
// in: it takes that console's, unless its output was redirected. Started
// from Explorer it has none at all; a failure's text then comes over the
// window's picture (host/ending.h), or in a message box where there is no
// window yet (host/failure.h), and the answers of a failed save go to a
// rescue file under %LOCALAPPDATA%\velk.
#include "host/host.h"
#include "host/ending.h"
#include "host/rescue_file.h"
#include "host/system.h"
#include "program/program.h"

#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

HANDLE save_over; // set when the save is over, for a held event

HANDLE out = nullptr, err = nullptr; // standard output and error, if any

bool usable(HANDLE h) { return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

bool write_whole(HANDLE h, const char *p, size_t n)
{
    while (n > 0) {
        DWORD k = 0;
        if (!WriteFile(h, p, (DWORD)(n > 1u << 30 ? 1u << 30 : n), &k, nullptr) || k == 0)
            return false;
        p += k;
        n -= k;
    }
    return true;
}

// One stream's writer: a thread of its own that takes one piece at a time,
// so that a stream that blocks can be waited for with a deadline (nothing
// tells how much a pipe or a console will take without blocking).
struct Writer {
    HANDLE h = nullptr;
    bool given_up = false;     // took nothing for console::GIVE_UP_MS: not tried again
    HANDLE thread = nullptr;
    HANDLE ready = nullptr, done = nullptr; // auto-reset: a piece to write, and it written
    std::string bytes;         // the piece, the thread's while it writes
    bool ok = false;
    CRITICAL_SECTION one_at_a_time; // the program and a console event's thread
};

DWORD WINAPI writer_loop(void *arg)
{
    Writer *w = static_cast<Writer *>(arg);
    for (;;) {
        WaitForSingleObject(w->ready, INFINITE);
        w->ok = write_whole(w->h, w->bytes.data(), w->bytes.size());
        SetEvent(w->done);
    }
}

// The writer's thread, made at the first piece; false where none can be had.
bool has_thread(Writer &w)
{
    if (!w.thread && !w.ready) {
        w.ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        w.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (w.ready && w.done)
            w.thread = CreateThread(nullptr, 0, writer_loop, &w, 0, nullptr);
    }
    return w.thread != nullptr;
}

// False when the stream did not take all of it. A piece still stuck after
// console::GIVE_UP_MS is cancelled where the system can, or else left to the
// writer with its copy of the bytes; the stream is not tried again.
bool write_all(Writer &w, const char *p, size_t n)
{
    if (!usable(w.h))
        return false;
    EnterCriticalSection(&w.one_at_a_time);
    bool ok = false;
    if (w.given_up) {
        // once stuck, never again
    } else if (!has_thread(w)) {
        ok = write_whole(w.h, p, n); // no thread to be had: no deadline either
    } else {
        w.bytes.assign(p, n);
        SetEvent(w.ready);
        w.given_up = WaitForSingleObject(w.done, console::GIVE_UP_MS) != WAIT_OBJECT_0;
        if (w.given_up && CancelSynchronousIo(w.thread))
            WaitForSingleObject(w.done, 100);
        ok = !w.given_up && w.ok;
    }
    LeaveCriticalSection(&w.one_at_a_time);
    return ok;
}

// Ctrl+C, Ctrl+Break, the console closed, logoff, shutdown. This runs on a
// thread of its own. During the save it waits for the save to end, which
// then ends the run; Windows ends the process itself once a close, logoff or
// shutdown handler returns.
BOOL WINAPI on_console_event(DWORD)
{
    // Returns only when held back: the save's end (quit) lets it go.
    ending::from_outside();
    if (WaitForSingleObject(save_over, console::GIVE_UP_MS) == WAIT_TIMEOUT)
        ending::save_stuck();
    WaitForSingleObject(save_over, INFINITE);
    TerminateProcess(GetCurrentProcess(), 1);
    return TRUE;
}

std::wstring wide(const std::string &utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), w.data(), n);
    return w;
}

std::string utf8(const wchar_t *w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// Windows' words for an error code, without the closing full stop.
std::string words(DWORD code)
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, (wchar_t *)&text, 0, nullptr);
    std::string why = text ? utf8(text) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ' || why.back() == '.'))
        why.pop_back();
    return why;
}

// With no window open, a failure (failure 3) is shown in a box of its own.
void message_box(const char *title, const std::string &text)
{
    MessageBoxW(GetActiveWindow(), wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONERROR);
}

Writer out_writer, err_writer;
bool write_out(const char *p, size_t n) { return write_all(out_writer, p, n); }
bool write_err(const char *p, size_t n) { return write_all(err_writer, p, n); }

} // namespace

namespace host {

Streams begin()
{
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    err = GetStdHandle(STD_ERROR_HANDLE);
    if (!usable(out) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        // The console stand-in writes UTF-8.
        SetConsoleOutputCP(CP_UTF8);
        HANDLE con = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        out = con;
        if (!usable(err))
            err = con;
    }
    out_writer.h = out;
    err_writer.h = err;
    InitializeCriticalSection(&out_writer.one_at_a_time);
    InitializeCriticalSection(&err_writer.one_at_a_time);
    save_over = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    return {write_out, write_err, !usable(out), message_box};
}

void quit(int status)
{
    // A console event held back during the save waits for this.
    SetEvent(save_over);
    std::_Exit(status);
}

bool console_unseen() { return console::stdout_lost() && !usable(err); }

std::vector<std::string> utf8_arguments(int argc, char **argv)
{
    int n = 0;
    wchar_t **w = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> args;
    for (int i = 0; w && i < n; i++)
        args.push_back(utf8(w[i]));
    if (w)
        LocalFree(w);
    // Not the command line main was given (a harness's own): argv as it is.
    return (int)args.size() == argc ? args : std::vector<std::string>(argv, argv + argc);
}

std::string full_path(const char *name)
{
    std::wstring wname;
    for (const char *p = name; *p; p++)
        wname += (wchar_t)(unsigned char)*p;
    wchar_t buf[32768];
    DWORD n = GetFullPathNameW(wname.c_str(), 32768, buf, nullptr);
    if (n == 0 || n >= 32768)
        return name;
    int k = WideCharToMultiByte(CP_UTF8, 0, buf, (int)n, nullptr, 0, nullptr, nullptr);
    std::string out(k, '\0');
    WideCharToMultiByte(CP_UTF8, 0, buf, (int)n, out.data(), k, nullptr, nullptr);
    return out;
}

// --- rescue files ------------------------------------------------------------

const char SEPARATOR = '\\';

const char *no_rescue_folder() { return "LOCALAPPDATA names no folder"; }
const char *reason(int err) { return std::strerror(err); }

// In wide characters, since a profile's path need not fit the ANSI code page.
const char *rescue_folder()
{
    static char folder[RESCUE_PATH_MAX];
    folder[0] = 0;
    wchar_t base[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return folder;
    std::string f = utf8(base) + "\\" + program::FOLDER;
    if (f.size() < sizeof folder)
        std::memcpy(folder, f.c_str(), f.size() + 1);
    return folder;
}

bool make_folder(const char *folder)
{
    std::wstring w = wide(folder);
    CreateDirectoryW(w.c_str(), nullptr);
    DWORD a = GetFileAttributesW(w.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

Made create_new(const char *path, const char *bytes, size_t size)
{
    std::wstring w = wide(path);
    HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS ? Made::EXISTS : Made::FAILED;
    DWORD k = 0;
    bool ok = WriteFile(h, bytes, (DWORD)size, &k, nullptr) && k == size;
    ok = FlushFileBuffers(h) && ok;
    ok = CloseHandle(h) && ok;
    if (ok)
        return Made::MADE;
    DeleteFileW(w.c_str());
    return Made::FAILED;
}

void remove(const char *path) { DeleteFileW(wide(path).c_str()); }

// Only a file on a disk: not a folder, a pipe or a device such as CON, whose
// read would wait.
bool read_small_file(const char *path, size_t limit, std::string *bytes, std::string *why)
{
    std::wstring name = wide(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *why = "a directory, not a file";
        return false;
    }
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = words(GetLastError());
        return false;
    }
    bool ok = false;
    LARGE_INTEGER size = {};
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_PIPE)
        *why = "a pipe, not a file";
    else if (type != FILE_TYPE_DISK)
        *why = "a device, not a file";
    else if (!GetFileSizeEx(h, &size))
        *why = words(GetLastError());
    else
        ok = true;
    bytes->clear();
    if (ok && (unsigned long long)size.QuadPart <= limit) {
        // One that grows while read is cut at limit + 1 bytes: too big all the same.
        bytes->resize(limit + 1);
        DWORD got = 0, k = 0;
        while (got < bytes->size() && ReadFile(h, &(*bytes)[got], (DWORD)(bytes->size() - got), &k, nullptr) && k > 0)
            got += k;
        bytes->resize(got);
    }
    CloseHandle(h);
    if (ok && ((unsigned long long)size.QuadPart > limit || bytes->size() > limit)) {
        *why = "too big for an application (at most " + std::to_string(limit) + " bytes)";
        ok = false;
    }
    return ok;
}

} // namespace host
