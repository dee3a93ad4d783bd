// The save beside VELK.APP on Windows, moved over it once whole
// (host/save.h): the same steps as on POSIX, with ReplaceFileW, which keeps
// the old file's attributes and security, or MoveFileExW for a new one.
#include "host/save.h"

#include "host/ending.h"
#include "host/rescue_file.h"
#include "program/program.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::wstring APP(program::FILE_NAME, program::FILE_NAME + std::strlen(program::FILE_NAME));

bool beside = false;   // the program writes into a folder of our own
std::wstring back_to;  // the working folder the run had
std::wstring folder;   // where the new bytes belong: the working folder, or a link's
std::wstring target;   // what they replace there: VELK.APP, or the file a link names
std::wstring temp;     // our folder in that one
bool had_old = false;

// The C runtime's words for the system's reason.
int errno_of(DWORD e)
{
    switch (e) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

void drop_ours()
{
    if (!beside)
        return;
    beside = false;
    DeleteFileW((temp + L"\\" + APP).c_str());
    SetCurrentDirectoryW(back_to.c_str());
    RemoveDirectoryW(temp.c_str());
}

bool alive(DWORD pid)
{
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (h) {
        CloseHandle(h);
        return true;
    }
    return GetLastError() != ERROR_INVALID_PARAMETER;
}

// Folders of earlier runs killed during their save: never VELK.APP,
// removed once their run is gone.
void clean_leftovers()
{
    std::wstring in = folder + L"\\";
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((in + L"." + APP + L".*.new").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        DWORD pid = (DWORD)wcstoul(f.cFileName + 10, nullptr, 10);
        if (pid == 0 || pid == GetCurrentProcessId() || alive(pid))
            continue;
        std::wstring dir = in + f.cFileName;
        DeleteFileW((dir + L"\\" + APP).c_str());
        RemoveDirectoryW(dir.c_str());
    } while (FindNextFileW(h, &f));
    FindClose(h);
}

// The file VELK.APP is, by the path the system opens: another folder's
// when VELK.APP is a link, whose target is then replaced beside itself so
// that the link stays a link. Left as VELK.APP where that path is unknown.
void find_target()
{
    HANDLE h = CreateFileW(APP.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    static wchar_t path[32768];
    DWORD n = GetFinalPathNameByHandleW(h, path, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= 32768)
        return;
    std::wstring real(path, n);
    // The drive-letter form the working folder has, where it has one.
    if (real.compare(0, 4, L"\\\\?\\") == 0 && real.size() > 6 && real[5] == L':')
        real.erase(0, 4);
    size_t cut = real.rfind(L'\\');
    if (cut == std::wstring::npos || cut + 1 == real.size())
        return;
    folder = real.substr(0, cut);
    target = real;
}

// Writing in place: VELK.APP's old bytes go to the rescue folder first,
// read through a handle that may write, so that a file the program could
// not write over is refused rather than kept.
bool keep_old()
{
    HANDLE h = CreateFileW(APP.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::string bytes;
    char buf[65536];
    DWORD k = 0;
    bool read = true;
    while (bytes.size() <= KEPT_OLD_MAX && (read = ReadFile(h, buf, sizeof buf, &k, nullptr)) && k > 0)
        bytes.append(buf, k);
    CloseHandle(h);
    return read && rescue_keep_old(bytes.data(), bytes.size());
}

} // namespace

namespace save {

void prepare()
{
    drop_ours();
    DWORD a = GetFileAttributesW(APP.c_str());
    had_old = a != INVALID_FILE_ATTRIBUTES;
    // A directory, a device or a reparse point: opened in place, as the
    // program would. A link that shows as a plain file (a Unix link under
    // wine) is followed to the file it names (find_target).
    if (had_old && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
        return;
    if (!had_old && GetLastError() != ERROR_FILE_NOT_FOUND)
        return;
    // A file the program could not open for writing is not replaced either.
    if (had_old && (a & FILE_ATTRIBUTE_READONLY))
        ending::end(ending::Why::save_failed, program::CANNOT_CREATE, EACCES);
    wchar_t cwd[32768];
    DWORD n = GetCurrentDirectoryW(32768, cwd);
    if (n == 0 || n >= 32768)
        return;
    back_to = cwd;
    folder = back_to;
    target = back_to + L"\\" + APP;
    if (had_old)
        find_target();
    clean_leftovers();
    bool made = false;
    for (int i = 0; i < 100 && !made; i++) {
        temp = folder + L"\\." + APP + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i) +
               L".new";
        made = CreateDirectoryW(temp.c_str(), nullptr);
        if (!made && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (!made || !SetCurrentDirectoryW(temp.c_str())) {
        DWORD why = GetLastError();
        if (made)
            RemoveDirectoryW(temp.c_str());
        // A folder that takes nothing new, around a file that may be
        // written: in place, the old bytes kept.
        else if (why == ERROR_ACCESS_DENIED && had_old && keep_old())
            return;
        ending::end(ending::Why::save_failed, program::CANNOT_CREATE, errno_of(why));
    }
    beside = true;
    abandon_at_exit();
}

void commit()
{
    if (!beside)
        return;
    std::wstring made = temp + L"\\" + APP, old = target;
    DWORD e = 0;
    HANDLE h = CreateFileW(made.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h))
        e = GetLastError();
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    SetCurrentDirectoryW(back_to.c_str());
    if (e == 0) {
        bool moved = had_old && ReplaceFileW(old.c_str(), made.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                             nullptr, nullptr);
        if (!moved && !MoveFileExW(made.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            e = GetLastError();
    }
    if (e != 0) {
        drop_ours();
        ending::end(ending::Why::save_failed, program::CANNOT_WRITE, errno_of(e));
    }
    beside = false;
    RemoveDirectoryW(temp.c_str());
}

void abandon() { drop_ours(); }

} // namespace save
