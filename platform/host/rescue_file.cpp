// Rescue files under the user's data folder.
#include "host/rescue_file.h"

#include "host/console.h"
#include "host/system.h"

std::string rescue_write(const std::string &folder, const std::string &lines)
{
    if (folder.empty() || !rescue_host::make_folder(folder))
        return "";
#ifdef _WIN32
    const char *sep = "\\";
#else
    const char *sep = "/";
#endif
    for (int n = 1; n <= 9999; n++) {
        std::string path = folder + sep + "answers-" + std::to_string(n) + ".txt";
        // Created here or not at all, so an earlier file is never replaced.
        switch (rescue_host::create_new(path, lines)) {
        case rescue_host::Made::MADE:
            return path;
        case rescue_host::Made::EXISTS:
            continue;
        case rescue_host::Made::FAILED:
            return "";
        }
    }
    return "";
}

std::string rescue_keep_lines()
{
    static bool done = false;
    static std::string path;
    if (done || !system_console_unseen())
        return path;
    done = true;
    size_t n;
    const char *text = system_console_text(&n);
    std::string all(text, n);
    std::string::size_type eol = all.find('\n');
    if (eol == std::string::npos || eol + 1 == all.size())
        return path;
    path = rescue_write(rescue_folder(), all.substr(eol + 1));
    if (!path.empty())
        console::to_stderr("The answers are kept in " + path + "\n");
    return path;
}
