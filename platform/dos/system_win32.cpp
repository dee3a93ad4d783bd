// The process around the program on Windows: its standard streams, the
// console events that end it from outside, and the save that nothing may cut
// short.
//
// A GUI program gets no standard streams from the console it was started
// in: it takes that console's, unless its output was redirected. Started
// from Explorer it has none at all; a failure's message then comes in a
// message box, and the answers of a failed save go to a rescue file under
// %LOCALAPPDATA%\velk.
#include "dos/system.h"
#include "dos/console.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

std::atomic<bool> saving{false};
std::atomic<bool> held{false}; // an event to end the run came during the save
HANDLE save_over;              // set when the save is over, for a held event

HANDLE out = nullptr, err = nullptr; // standard output and error, if any

bool usable(HANDLE h) { return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

bool write_all(HANDLE h, const char *p, size_t n)
{
    while (n > 0) {
        DWORD k = 0;
        if (!usable(h) || !WriteFile(h, p, (DWORD)(n > 1u << 30 ? 1u << 30 : n), &k, nullptr) || k == 0)
            return false;
        p += k;
        n -= k;
    }
    return true;
}

// Ctrl+C, Ctrl+Break, the console closed, logoff, shutdown. This runs on a
// thread of its own. During the save it waits for the save to end, which
// then ends the run; Windows ends the process itself once a close, logoff or
// shutdown handler returns.
BOOL WINAPI on_console_event(DWORD)
{
    if (saving.load()) {
        held.store(true);
        WaitForSingleObject(save_over, INFINITE);
    }
    TerminateProcess(GetCurrentProcess(), 1);
    return TRUE;
}

// The path of a new rescue file answers-N.txt, never one that exists, as on
// Linux (dos/rescue_file.cpp) but in wide characters, since a profile's path
// need not fit the ANSI code page; its handle in *h.
std::wstring new_rescue_file(HANDLE *h)
{
    wchar_t base[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return L"";
    std::wstring dir = std::wstring(base) + L"\\velk";
    CreateDirectoryW(dir.c_str(), nullptr);
    for (int i = 1; i <= 9999; i++) {
        std::wstring path = dir + L"\\answers-" + std::to_wstring(i) + L".txt";
        *h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (*h != INVALID_HANDLE_VALUE)
            return path;
        if (GetLastError() != ERROR_FILE_EXISTS)
            return L"";
    }
    return L"";
}

std::wstring wide(const std::string &utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), w.data(), n);
    return w;
}

// With no console to read it, what the program wrote there (only ever a
// failure) is shown in a message box; the ten lines of a failed save are
// also kept in a rescue file the box names.
void show_unseen_text()
{
    if (!console::stdout_lost() || usable(err) || console::text().empty())
        return;
    std::string text = console::text();
    size_t eol = text.find('\n');
    if (eol != std::string::npos && console::save_failed()) {
        HANDLE h = INVALID_HANDLE_VALUE;
        std::wstring path = new_rescue_file(&h);
        std::string lines = text.substr(eol + 1);
        DWORD k;
        bool kept = !path.empty() && WriteFile(h, lines.data(), (DWORD)lines.size(), &k, nullptr) &&
                    k == lines.size();
        if (!path.empty())
            CloseHandle(h);
        std::wstring box = wide(text.substr(0, eol)) + L"\n\n" +
                           (kept ? L"Your answers were kept in " + path : std::wstring(L"Your answers were:\n\n") +
                                                                            wide(lines));
        MessageBoxW(GetActiveWindow(), box.c_str(), L"Velvet Eclipse Lancer Knights", MB_OK | MB_ICONERROR);
        return;
    }
    MessageBoxW(GetActiveWindow(), wide(text).c_str(), L"Velvet Eclipse Lancer Knights", MB_OK | MB_ICONERROR);
}

bool write_out(const char *p, size_t n) { return write_all(out, p, n); }
bool write_err(const char *p, size_t n) { return write_all(err, p, n); }

struct Start {
    Start()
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
        save_over = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SetConsoleCtrlHandler(on_console_event, TRUE);
        console::start(write_out, write_err, !usable(out));
        std::atexit(show_unseen_text);
    }
} start;

} // namespace

void system_abort()
{
    std::_Exit(1);
}

void system_begin_save()
{
    // A failure's reason must be the save's own, not one left from before.
    errno = 0;
    saving.store(true);
}

void system_end_save()
{
    saving.store(false);
    if (held.load()) {
        SetEvent(save_over);
        std::_Exit(1);
    }
}

bool system_saving() { return saving.load(); }
