// The save beside VELK.APP, renamed over it once whole (host/save.h).
#include "host/save.h"

#include "host/answers.h"
#include "host/console.h"
#include "host/rescue_file.h"
#include "host/system.h"
#include "program/program.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *APP = "VELK.APP";

bool beside = false;         // the program writes into a folder of our own
int cwd_fd = -1;             // the working folder the run had
int folder_fd = -1;          // the folder of the file replaced
int temp_fd = -1;            // our folder in it
char temp_name[NAME_MAX + 1]; // its name there
char target[NAME_MAX + 1];   // the name replaced: VELK.APP, or what a link names
bool had_old = false;
struct stat old;

void close_all()
{
    for (int *fd : {&cwd_fd, &folder_fd, &temp_fd})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

void drop_ours()
{
    if (beside) {
        beside = false;
        unlinkat(temp_fd, APP, 0);
        if (cwd_fd >= 0)
            fchdir(cwd_fd);
        unlinkat(folder_fd, temp_name, AT_REMOVEDIR);
    }
    close_all();
}

// Folders of earlier runs killed during their save (nothing can hold back
// SIGKILL): never VELK.APP, removed once their run is gone.
void clean_leftovers()
{
    int fd = dup(folder_fd);
    DIR *d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0)
            close(fd);
        return;
    }
    std::string prefix = std::string(".") + target + ".";
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".new") != 0)
            continue;
        long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid <= 0 || pid == getpid() || kill((pid_t)pid, 0) == 0 || errno != ESRCH)
            continue;
        int sub = openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (sub < 0)
            continue;
        if (fstat(sub, &st) == 0 && st.st_uid == geteuid()) {
            unlinkat(sub, APP, 0);
            unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);
        }
        close(sub);
    }
    closedir(d);
}

// The kernel's protected-symlink rule: in a sticky folder anyone may write
// to, a link is followed only when its owner is the one following it or the
// folder's owner.
bool may_follow(const struct stat &link)
{
    struct stat dir;
    if (stat(".", &dir) != 0)
        return false;
    bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

// Writing in place: VELK.APP's old bytes go to the rescue folder first.
bool keep_old()
{
    int fd = openat(folder_fd, target, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string bytes;
    char buf[65536];
    ssize_t k = 0;
    while (bytes.size() <= KEPT_OLD_MAX && (k = read(fd, buf, sizeof buf)) > 0)
        bytes.append(buf, (size_t)k);
    close(fd);
    return k >= 0 && rescue_keep_old(bytes.data(), bytes.size());
}

// Where VELK.APP's new bytes belong: the folder and the name; false when the
// program is to open it in place.
bool find_target(std::string *folder)
{
    struct stat st;
    if (lstat(APP, &st) != 0) {
        if (errno != ENOENT)
            return false;
        folder->assign(1, '.');
        std::strcpy(target, APP);
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        folder->assign(1, '.');
        std::strcpy(target, APP);
        had_old = true;
        old = st;
        return true;
    }
    if (!S_ISLNK(st.st_mode))
        return false;
    if (!may_follow(st))
        save::fail(program::CANNOT_CREATE, EACCES);
    // The link's last target, or for a link to nothing yet, what it names.
    char link[PATH_MAX + 1];
    char *real = realpath(APP, nullptr);
    std::string path;
    if (real) {
        path = real;
        std::free(real);
    } else {
        if (errno != ENOENT)
            return false;
        ssize_t n = readlink(APP, link, PATH_MAX);
        if (n <= 0)
            return false;
        path.assign(link, (size_t)n);
    }
    std::string dir = path, base = path;
    *folder = dirname(dir.data());
    std::string name = basename(base.data());
    if (name.size() > NAME_MAX || name == "/" || name == "." || name == "..")
        return false;
    std::strcpy(target, name.c_str());
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return false;
        had_old = true;
        old = st;
    }
    return true;
}

} // namespace

namespace save {

void prepare()
{
    drop_ours();
    had_old = false;
    std::string folder;
    if (!find_target(&folder))
        return;
    folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0)
        return;
    // A file the program could not open for writing is not replaced either.
    if (had_old && faccessat(folder_fd, target, W_OK, AT_EACCESS) != 0) {
        int e = errno;
        close_all();
        save::fail(program::CANNOT_CREATE, e);
    }
    clean_leftovers();
    int made = -1;
    for (int i = 0; i < 100 && made != 0; i++) {
        std::snprintf(temp_name, sizeof temp_name, ".%.200s.%ld-%d.new", target, (long)getpid(), i);
        made = mkdirat(folder_fd, temp_name, 0700);
        if (made != 0 && errno != EEXIST)
            break;
    }
    if (made != 0) {
        int e = errno;
        // A folder that takes nothing new, around a file that may be
        // written: in place, the old bytes kept.
        if ((e == EACCES || e == EPERM) && had_old && keep_old()) {
            close_all();
            return;
        }
        close_all();
        save::fail(program::CANNOT_CREATE, e);
    }
    temp_fd = openat(folder_fd, temp_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    cwd_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temp_fd < 0 || cwd_fd < 0 || fchdir(temp_fd) != 0) {
        int e = errno;
        unlinkat(folder_fd, temp_name, AT_REMOVEDIR);
        close_all();
        save::fail(program::CANNOT_CREATE, e);
    }
    beside = true;
    abandon_at_exit();
}

void commit()
{
    if (!beside)
        return;
    int fd = openat(temp_fd, APP, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int e = fd < 0 ? errno : 0;
    if (fd >= 0 && had_old) {
        // The old file's owner (where we may) and mode, not the umask's.
        if (old.st_uid != geteuid() || old.st_gid != getegid())
            (void)!fchown(fd, old.st_uid, old.st_gid);
        fchmod(fd, old.st_mode & 07777);
    }
    if (fd >= 0 && fsync(fd) != 0)
        e = errno;
    if (fd >= 0)
        close(fd);
    if (e == 0 && renameat(temp_fd, APP, folder_fd, target) != 0)
        e = errno;
    if (e != 0) {
        drop_ours();
        save::fail(program::CANNOT_WRITE, e);
    }
    beside = false;
    fchdir(cwd_fd);
    // The rename itself on the disk.
    fsync(folder_fd);
    unlinkat(folder_fd, temp_name, AT_REMOVEDIR);
    close_all();
}

void abandon() { drop_ours(); }

} // namespace save
