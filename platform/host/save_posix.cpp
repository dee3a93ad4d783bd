// The save beside VELK.APP, renamed over it once whole (host/save.h).
#include "host/save.h"

#include "host/ending.h"
#include "host/answers.h"
#include "host/console.h"
#include "host/rescue_file.h"
#include "host/system.h"
#include "program/program.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *APP = program::FILE_NAME;

bool beside = false;         // the program writes into a folder of our own
int cwd_fd = -1;             // the working folder the run had
int folder_fd = -1;          // the folder of the file replaced
int temp_fd = -1;            // our folder in it
char temp_name[NAME_MAX + 1]; // its name there
constexpr size_t TARGET_KEPT = 200; // of target's name in it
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

// The start of the name of our folder beside target, shortened as it is
// made, so that one a killed run left for a long name is found again.
std::string folder_prefix()
{
    std::string prefix = ".";
    prefix.append(target, std::min(std::strlen(target), TARGET_KEPT));
    return prefix + '.';
}

// Folders of earlier runs killed during their save (nothing can hold back
// SIGKILL): never VELK.APP, removed once nobody holds them. A save holds
// its folder locked, and the kernel lets go of the lock when the process
// dies, however the process is seen from here (another PID namespace's
// pid means nothing in this one).
void clean_leftovers()
{
    int fd = dup(folder_fd);
    DIR *d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0)
            close(fd);
        return;
    }
    std::string prefix = folder_prefix();
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".new") != 0 || name == temp_name)
            continue;
        int sub = openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            continue;
        struct stat st;
        if (fstat(sub, &st) == 0 && st.st_uid == geteuid() && flock(sub, LOCK_EX | LOCK_NB) == 0) {
            unlinkat(sub, APP, 0);
            unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);
        }
        close(sub);
    }
    closedir(d);
}

// A folder both sticky and writable by anyone (/tmp), where the kernel's
// protections refuse what a third user put there.
bool shared(const struct stat &dir) { return (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH); }

// The kernel's protected-symlink rule: in such a folder, a link is followed
// only when its owner is the one following it or the folder's owner.
bool may_follow(const struct stat &link, int dir_fd)
{
    struct stat dir;
    if (fstat(dir_fd, &dir) != 0)
        return false;
    return !shared(dir) || link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

// Follows path from the working folder as open() would, one name at a
// time, with every link met held to the planted-link rule in the folder it
// is in. Returns the last folder (an O_PATH fd) and sets *name to the last
// name there, which is no link (or does not exist yet); -1 with errno set
// otherwise.
int walk(const char *path, std::string *name)
{
    std::vector<std::string> todo; // names still to go, the next last
    auto push = [&](const std::string &p) {
        std::vector<std::string> parts;
        for (size_t at = 0; at <= p.size();) {
            size_t end = p.find('/', at);
            if (end == std::string::npos)
                end = p.size();
            parts.push_back(p.substr(at, end - at));
            at = end + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    int dir = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    push(path);
    int links = 0;
    while (dir >= 0 && !todo.empty()) {
        std::string part = todo.back();
        todo.pop_back();
        bool last = todo.empty();
        if (part.empty() || part == ".") {
            if (last)
                break;
            continue;
        }
        struct stat st;
        if (fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                *name = part;
                return dir;
            }
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            char link[PATH_MAX];
            ssize_t n;
            if (++links > 40) {
                errno = ELOOP;
                break;
            }
            if (!may_follow(st, dir)) {
                errno = EACCES;
                break;
            }
            if ((n = readlinkat(dir, part.c_str(), link, sizeof link)) <= 0 || n == sizeof link)
                break;
            std::string to(link, (size_t)n);
            if (to[0] == '/') {
                close(dir);
                dir = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            }
            push(to);
            continue;
        }
        if (last) {
            *name = part;
            return dir;
        }
        int next = openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    int e = errno;
    if (dir >= 0)
        close(dir);
    errno = e;
    return -1;
}

// Writing in place, for why: VELK.APP's old bytes go to the rescue folder first.
bool keep_old(const char *why)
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
    return k >= 0 && rescue_keep_old(bytes.data(), bytes.size(), why);
}

// Where VELK.APP's new bytes belong: folder_fd and target; false when the
// program is to open it in place.
bool find_target()
{
    std::string name;
    int dir = walk(APP, &name);
    if (dir < 0) {
        if (errno == EACCES)
            ending::end(ending::Why::save_failed, program::CANNOT_CREATE, EACCES);
        return false;
    }
    struct stat st, at;
    bool exists = fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    bool ok = name.size() <= NAME_MAX && name != ".." && fstat(dir, &at) == 0;
    // The kernel's protected-FIFO rule, for anything not a plain file: in a
    // shared sticky folder, not one a third user put there.
    if (ok && exists && !S_ISREG(st.st_mode) && shared(at) && st.st_uid != geteuid() && st.st_uid != at.st_uid) {
        close(dir);
        ending::end(ending::Why::save_failed, program::CANNOT_CREATE, EACCES);
    }
    if (ok && (!exists || S_ISREG(st.st_mode)))
        folder_fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(dir);
    if (folder_fd < 0)
        return false;
    std::strcpy(target, name.c_str());
    had_old = exists;
    if (exists)
        old = st;
    return true;
}

} // namespace

namespace save {

void prepare()
{
    drop_ours();
    had_old = false;
    if (!find_target())
        return;
    // A file the program could not open for writing is not replaced either.
    if (had_old && faccessat(folder_fd, target, W_OK, AT_EACCESS) != 0) {
        int e = errno;
        close_all();
        ending::end(ending::Why::save_failed, program::CANNOT_CREATE, e);
    }
    // A file mounted over VELK.APP (a bind mount) cannot be renamed over.
    struct statx mounted;
    if (had_old && statx(folder_fd, target, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &mounted) == 0 &&
        (mounted.stx_attributes & mounted.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) {
        if (!keep_old("it is a mount point of its own")) {
            close_all();
            ending::end(ending::Why::save_failed, program::CANNOT_CREATE, EBUSY);
        }
        close_all();
        return;
    }
    int made = -1;
    for (int i = 0; i < 100 && made != 0; i++) {
        std::snprintf(temp_name, sizeof temp_name, "%s%ld-%d.new", folder_prefix().c_str(), (long)getpid(), i);
        made = mkdirat(folder_fd, temp_name, 0700);
        if (made != 0 && errno != EEXIST)
            break;
        if (made != 0)
            continue;
        // Locked, and still ours: another run's clean-up may have taken it
        // between the two.
        temp_fd = openat(folder_fd, temp_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat held, named;
        if (temp_fd >= 0 && flock(temp_fd, LOCK_EX | LOCK_NB) == 0 && fstat(temp_fd, &held) == 0 &&
            fstatat(folder_fd, temp_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_ino == named.st_ino)
            break;
        if (temp_fd >= 0)
            close(temp_fd);
        temp_fd = -1;
        made = -1;
        errno = EEXIST;
    }
    if (made != 0) {
        int e = errno;
        // A folder that takes nothing new, around a file that may be
        // written: in place, the old bytes kept.
        if ((e == EACCES || e == EPERM) && had_old && keep_old(IN_PLACE_FOLDER)) {
            close_all();
            return;
        }
        close_all();
        ending::end(ending::Why::save_failed, program::CANNOT_CREATE, e);
    }
    clean_leftovers();
    cwd_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cwd_fd < 0 || fchdir(temp_fd) != 0) {
        int e = errno;
        unlinkat(folder_fd, temp_name, AT_REMOVEDIR);
        close_all();
        ending::end(ending::Why::save_failed, program::CANNOT_CREATE, e);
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
        ending::end(ending::Why::save_failed, program::CANNOT_WRITE, e);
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
