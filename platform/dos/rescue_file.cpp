// Rescue files under the user's data folder.
#include "dos/rescue_file.h"

#include "dos/system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

std::string rescue_folder()
{
    // A relative XDG_DATA_HOME is invalid and to be ignored.
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/velk";
    const char *home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.local/share/velk";
    return "";
}

std::string rescue_write(const std::string &folder, const std::string &lines)
{
    if (folder.empty())
        return "";
    std::error_code ec;
    // The answers are personal: a folder of our own making is the user's alone.
    if (std::filesystem::create_directories(folder, ec))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    for (int n = 1; n <= 9999; n++) {
        std::string path = folder + "/answers-" + std::to_string(n) + ".txt";
        // "x": created here or not at all, so an earlier file is never replaced.
        FILE *f = std::fopen(path.c_str(), "wbx");
        if (!f) {
            if (errno == EEXIST)
                continue;
            return "";
        }
        bool ok = std::fwrite(lines.data(), 1, lines.size(), f) == lines.size();
        ok = std::fclose(f) == 0 && ok;
        if (ok)
            return path;
        std::remove(path.c_str());
        return "";
    }
    return "";
}

std::string rescue_keep_lines()
{
    static bool done = false;
    static std::string path;
    if (done || isatty(1))
        return path;
    done = true;
    size_t n;
    const char *text = system_console_text(&n);
    std::string all(text, n);
    std::string::size_type eol = all.find('\n');
    if (eol == std::string::npos || eol + 1 == all.size())
        return path;
    path = rescue_write(rescue_folder(), all.substr(eol + 1));
    if (!path.empty()) {
        std::string line = "The answers are kept in " + path + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return path;
}
