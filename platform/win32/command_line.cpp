// velk_app.exe --help and --version, answered before main and so before any
// window. A GUI program has standard output only when it was redirected;
// otherwise the answer goes to the console it was started from, if any.
#include "machine/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t *w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

bool usable(HANDLE h) { return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

struct Answer {
    Answer()
    {
        int argc = 0;
        wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        if (!argv)
            return;
        std::vector<std::string> args;
        for (int i = 1; i < argc; i++)
            args.push_back(utf8(argv[i]));
        LocalFree(argv);
        std::string text = command_line::answer(args);
        if (text.empty())
            return;
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (!usable(out) && AttachConsole(ATTACH_PARENT_PROCESS))
            out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
        const char *p = text.data();
        DWORD n = (DWORD)text.size(), k = 0;
        while (n > 0 && usable(out) && WriteFile(out, p, n, &k, nullptr) && k > 0) {
            p += k;
            n -= k;
        }
        ExitProcess(n == 0 ? 0 : 1);
    }
} answer;

} // namespace
