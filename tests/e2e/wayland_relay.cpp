/*
 * Relays one Wayland client's bytes and descriptors to the compositor and back on a thread of its
 * own, and decodes enough of the client's requests to copy out two buffers. Client bytes pass
 * through Requests, and what it finds is published under mutex_, before those bytes are sent on,
 * so the copy is made before the compositor can act on the commit. Events are decoded just for
 * deleted ids. The test's thread waits in await() for a buffer, a fault or the end. Decoding stops
 * after both buffers or a fault; relaying goes on until a side closes or the destructor writes to
 * stop_.
 */
#include "wayland_relay.h"

#include <wayland-client-protocol.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace e2e {

namespace {

// What libwayland's client headers do not name: an event's opcode and
// xdg-shell's.
constexpr uint32_t DISPLAY = 1;
constexpr uint32_t DISPLAY_DELETE_ID = 1;
constexpr uint32_t XDG_WM_BASE_GET_XDG_SURFACE = 2;

// Owns one descriptor and closes it on destruction. It is shared through shared_ptr, because a
// plain copy would close the same number twice.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Shared between the pool's id and the buffers cut from it, so a resize is seen by buffers made
// earlier, and the descriptor stays open until the last of them is forgotten.
struct Pool {
    std::shared_ptr<Fd> fd;
    int32_t size;
};

struct Buffer {
    std::shared_ptr<Pool> pool; // outlives the pool's object, as the memory does
    int32_t offset, width, height, stride;
    uint32_t format;
};

// Cuts whole messages off the front of a stream, each as its words.
template <typename F>
bool messages(std::string *stream, F each)
{
    // A message starts with two words: the object's id, then the size in bytes (header included)
    // in the upper half and the opcode in the lower. A get_registry request has 0x000C0001 there:
    // 12 bytes, so three words, opcode 1.
    while (stream->size() >= 8) {
        uint32_t head[2];
        std::memcpy(head, stream->data(), 8);
        size_t size = head[1] >> 16;
        // A size under 8 cannot even cover the header, and 0 would erase nothing and loop for
        // ever.
        if (size < 8 || size % 4)
            return false;
        // The rest of the message has not come yet: what is here stays in the stream for the next
        // call, and that is no error.
        if (stream->size() < size)
            break;
        std::vector<uint32_t> w(size / 4);
        std::memcpy(w.data(), stream->data(), size);
        stream->erase(0, size);
        if (!each(w))
            return false;
    }
    return true;
}

// The client's requests, read as far as the window's first buffer and the
// pointer's first cursor. Ids are the client's: one the compositor has said
// is deleted (deleted()) may come back as anything, so it is forgotten. In
// these runs the client sends no descriptor but its pools' (a paste's pipe
// would be one), so they are taken in order.
class Requests {
public:
    // A piece of the stream and the descriptors that came with it, which
    // belong to its messages or later ones, in order (the kernel hands a
    // message's descriptors over no later than its first byte).
    void take(const char *data, size_t n, const std::vector<int> &fds)
    {
        // Once nothing more is sought, neither bytes nor descriptors are kept. The caller still
        // owns fds either way.
        if (!following())
            return;
        // Duplicates, because run() closes the originals after sending them on. They are queued
        // before the bytes are decoded, since a create_pool among those bytes takes the front one.
        for (int fd : fds)
            fds_.push_back(std::make_shared<Fd>(fcntl(fd, F_DUPFD_CLOEXEC, 0)));
        stream_.append(data, n);
        // request() also returns false with a fault of its own, which is more exact and must not
        // be overwritten.
        if (!messages(&stream_, [&](const std::vector<uint32_t> &w) { return request(w); }) && fault.empty())
            fault = "a request that is no Wayland message";
    }
    bool following() const { return fault.empty() && !(window.found && cursor.found); }
    void deleted(uint32_t id)
    {
        // The id may be in any of the maps, so it leaves them all. A buffer made from a deleted
        // pool keeps its own share of that pool and can still be read.
        objects_.erase(id);
        pools_.erase(id);
        buffers_.erase(id);
        surfaces_.erase(id);
    }

    WaylandRelay::Found window, cursor;
    std::string fault;

private:
    // The objects recognised by kind alone; pools, buffers and surfaces carry state and have maps
    // of their own.
    enum class Kind { registry, compositor, shm, wm_base, seat, pointer };
    struct Surface {
        uint32_t attached = 0, current = 0; // buffers: for the next commit, and committed
        bool attaching = false;
        int pending_scale = 1, scale = 1;
    };

    // Follows one message: w[0] is the object, the low half of w[1] the opcode, the arguments
    // start at w[2]. Requests on unknown objects, or too short for their case, are passed over
    // with true; false ends the reading.
    bool request(const std::vector<uint32_t> &w)
    {
        uint32_t id = w[0], op = w[1] & 0xFFFF;
        size_t n = w.size();
        auto kind = objects_.find(id);
        auto is = [&](Kind k) { return kind != objects_.end() && kind->second == k; };
        auto surface = surfaces_.find(id);
        if (id == DISPLAY && op == WL_DISPLAY_GET_REGISTRY && n >= 3) {
            objects_[w[2]] = Kind::registry;
        } else if (is(Kind::registry) && op == WL_REGISTRY_BIND && n >= 4) {
            // name, then the new id untyped: interface, version, id.
            size_t len = w[3], next = 4 + (len + 3) / 4;
            // A string's length counts its NUL, and its bytes are padded to whole words. For
            // "wl_shm" len is 7, filling w[4] and w[5], so next is 6: the version is w[6] and the
            // new id w[7]. A zero length would make len - 1 below wrap round.
            if (len == 0 || next + 1 >= n)
                return false;
            static const std::map<std::string, Kind> kinds = {{"wl_compositor", Kind::compositor},
                                                              {"wl_shm", Kind::shm},
                                                              {"xdg_wm_base", Kind::wm_base},
                                                              {"wl_seat", Kind::seat}};
            auto k = kinds.find(std::string(reinterpret_cast<const char *>(&w[4]), len - 1));
            if (k != kinds.end())
                objects_[w[next + 1]] = k->second;
        } else if (is(Kind::compositor) && op == WL_COMPOSITOR_CREATE_SURFACE && n >= 3) {
            surfaces_[w[2]] = {};
        } else if (is(Kind::shm) && op == WL_SHM_CREATE_POOL && n >= 4) {
            if (fds_.empty()) {
                fault = "a pool was made with no descriptor";
                return false;
            }
            pools_[w[2]] = std::make_shared<Pool>(Pool{fds_.front(), (int32_t)w[3]});
            fds_.pop_front();
        } else if (pools_.count(id) && op == WL_SHM_POOL_CREATE_BUFFER && n >= 8) {
            buffers_[w[2]] = {pools_[id], (int32_t)w[3], (int32_t)w[4], (int32_t)w[5], (int32_t)w[6], w[7]};
        } else if (pools_.count(id) && op == WL_SHM_POOL_RESIZE && n >= 3) {
            // Changed in place, so that buffers already holding this pool are checked against the
            // new size.
            pools_[id]->size = (int32_t)w[2];
        } else if (is(Kind::wm_base) && op == XDG_WM_BASE_GET_XDG_SURFACE && n >= 4) {
            // The first xdg_surface names the window; later ones do not replace it.
            if (!window_)
                window_ = w[3];
        } else if (is(Kind::seat) && op == WL_SEAT_GET_POINTER && n >= 3) {
            objects_[w[2]] = Kind::pointer;
        } else if (is(Kind::pointer) && op == WL_POINTER_SET_CURSOR && n >= 6) {
            // serial, surface, hotspot: the surface's buffer is committed first.
            auto s = surfaces_.find(w[3]);
            // A null surface, which hides the pointer, is id 0 and not in the map, so it does not
            // count as the first cursor; nor does a surface with no buffer committed.
            if (!cursor.found && s != surfaces_.end() && s->second.current) {
                if (!read(s->second.current, &cursor.buffer, "the cursor's buffer"))
                    return false;
                // Set after read(), which replaces the whole Committed and would reset the
                // hotspot.
                cursor.buffer.hot_x = (int32_t)w[4], cursor.buffer.hot_y = (int32_t)w[5];
                cursor.found = true;
            }
        } else if (surface != surfaces_.end()) {
            Surface &s = surface->second;
            if (op == WL_SURFACE_ATTACH && n >= 3) {
                // Takes effect at the commit. The id may be 0, which takes the buffer away;
                // attaching tells that from a commit with no attach before it, which keeps the
                // current buffer.
                s.attached = w[2];
                s.attaching = true;
            } else if (op == WL_SURFACE_SET_BUFFER_SCALE && n >= 3) {
                s.pending_scale = (int)w[2];
            } else if (op == WL_SURFACE_COMMIT) {
                s.scale = s.pending_scale;
                if (s.attaching)
                    s.current = s.attached;
                s.attaching = false;
                // The commit xdg-shell wants before the first buffer leaves current at 0 and is
                // passed over here.
                if (id == window_ && s.current && !window.found) {
                    if (!read(s.current, &window.buffer, "the window's first buffer"))
                        return false;
                    window.buffer.scale = s.scale;
                    window.found = true;
                }
            }
        }
        return true;
    }

    // Copies the buffer out of the client's shared memory; false with the
    // fault if it cannot.
    bool read(uint32_t id, Committed *out, const std::string &what)
    {
        auto it = buffers_.find(id);
        if (it == buffers_.end()) {
            fault = what + " is none of shared memory";
            return false;
        }
        const Buffer &b = it->second;
        // One past the buffer's last byte, from the pool's start: 640 x 480 at offset 0 with a
        // stride of 2560 gives 1228800. It is relied on only after the sign checks below, as a
        // negative value would turn huge in the cast.
        size_t end = (size_t)b.offset + (size_t)b.stride * b.height;
        struct stat st;
        // The file's real size is checked as well as the pool's stated one: reading mapped pages
        // past the end of the file would raise SIGBUS.
        if (b.width <= 0 || b.height <= 0 || b.offset < 0 || b.stride < b.width * 4 ||
            (b.format != WL_SHM_FORMAT_XRGB8888 && b.format != WL_SHM_FORMAT_ARGB8888) ||
            end > (size_t)b.pool->size || fstat(b.pool->fd->fd, &st) != 0 || end > (size_t)st.st_size) {
            fault = what + " does not fit its pool or is not 32-bit RGB";
            return false;
        }
        // Mapped from the start of the file, because mmap takes only page-aligned offsets and the
        // buffer's need not be one; b.offset is added row by row.
        void *p = mmap(nullptr, end, PROT_READ, MAP_SHARED, b.pool->fd->fd, 0);
        if (p == MAP_FAILED) {
            fault = what + " could not be mapped: " + std::strerror(errno);
            return false;
        }
        *out = {b.width, b.height};
        out->argb.resize((size_t)b.width * b.height);
        // Row by row, since the stride may be longer than the pixels; the padding is dropped.
        for (int y = 0; y < b.height; y++) {
            const uint8_t *row = (const uint8_t *)p + b.offset + (size_t)y * b.stride;
            std::memcpy(&out->argb[(size_t)y * b.width], row, (size_t)b.width * 4);
        }
        munmap(p, end);
        // The top byte of XRGB has no defined value, so it is made opaque to let pixels be
        // compared as ARGB.
        if (b.format == WL_SHM_FORMAT_XRGB8888)
            for (uint32_t &px : out->argb)
                px |= 0xFF000000;
        return true;
    }

    // Bytes of a message not yet complete.
    std::string stream_;
    // Descriptors received and not yet claimed by a create_pool, oldest first.
    std::deque<std::shared_ptr<Fd>> fds_;
    std::map<uint32_t, Kind> objects_;
    std::map<uint32_t, std::shared_ptr<Pool>> pools_;
    std::map<uint32_t, Buffer> buffers_;
    std::map<uint32_t, Surface> surfaces_;
    uint32_t window_ = 0; // the xdg_surface's wl_surface
};

// One read from a socket, with the descriptors that came with it; 0 at the
// end, -1 on a failure or descriptors lost.
ssize_t receive(int fd, char *data, size_t size, std::vector<int> *fds)
{
    // Room for 64 descriptors in one read; if more come, the kernel sets MSG_CTRUNC and the read
    // counts as failed.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 64)];
    iovec iov = {data, size};
    msghdr m = {};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = recvmsg(fd, &m, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    for (cmsghdr *c = n >= 0 ? CMSG_FIRSTHDR(&m) : nullptr; c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            // cmsg_len includes the header, which CMSG_LEN(0) measures: on a 64-bit system two
            // descriptors give (24 - 16) / 4 = 2.
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const int *in = reinterpret_cast<const int *>(CMSG_DATA(c));
            fds->insert(fds->end(), in, in + count);
        }
    // Even when this is -1, the descriptors that did arrive are in fds, for the caller to close.
    return m.msg_flags & MSG_CTRUNC ? -1 : n;
}

// Sends it all on, the descriptors with its first byte.
bool send_all(int fd, const char *data, size_t n, const std::vector<int> &fds)
{
    // As large as the one in receive(), whose descriptors from a single read are what is sent
    // here.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 64)];
    bool with_fds = !fds.empty();
    while (n > 0) {
        iovec iov = {const_cast<char *>(data), n};
        msghdr m = {};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        if (with_fds) {
            m.msg_control = control;
            m.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
            cmsghdr *c = CMSG_FIRSTHDR(&m);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
            std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
        }
        // With MSG_NOSIGNAL a peer that has gone is an error to return, not a SIGPIPE that would
        // end the test program.
        ssize_t sent = sendmsg(fd, &m, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        // After a partial send the rest goes without them, or the peer would get them twice. An
        // interrupted send has sent nothing, so it tries again with them.
        with_fds = false;
        data += sent;
        n -= (size_t)sent;
    }
    return true;
}

sockaddr_un address(const std::string &path)
{
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
}

} // namespace

WaylandRelay::WaylandRelay(const std::string &path, const std::string &upstream) : path_(path), upstream_(upstream)
{
    sockaddr_un a = address(path);
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A path too long for sun_path would be cut short by address(), so it is refused. On any
    // failure listening_ stays -1, which ok() reports, and no thread is started.
    if (path.size() >= sizeof a.sun_path || s < 0 || bind(s, (sockaddr *)&a, sizeof a) != 0 || listen(s, 1) != 0 ||
        pipe2(stop_, O_CLOEXEC) != 0) {
        if (s >= 0)
            close(s);
        return;
    }
    listening_ = s;
    thread_ = std::thread([this] { run(); });
}

WaylandRelay::~WaylandRelay()
{
    // The byte wakes whichever poll run() is in. The join comes before the closing below, as the
    // thread still uses those descriptors.
    if (thread_.joinable()) {
        char c = 0;
        (void)!write(stop_[1], &c, 1);
        thread_.join();
    }
    for (int fd : {listening_, stop_[0], stop_[1]})
        if (fd >= 0)
            close(fd);
    unlink(path_.c_str());
}

std::string WaylandRelay::await(const Found &f, Committed *out, int ms, const std::string &what)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // f is window_ or cursor_, so it is read under mutex_. A fault or the end wakes the wait early
    // instead of letting it run out its time.
    if (!done_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return f.found || !fault_.empty() || ended_; }))
        return "no " + what + " within " + std::to_string(ms) + " ms";
    // The buffer is looked at first: one found is handed over even if a fault or the end came
    // after it.
    if (!f.found)
        return fault_.empty() ? "the connection ended before a " + what : fault_;
    *out = f.buffer;
    return "";
}

std::string WaylandRelay::first_commit(Committed *out, int ms)
{
    return await(window_, out, ms, "buffer committed to the window");
}

std::string WaylandRelay::first_cursor(Committed *out, int ms)
{
    return await(cursor_, out, ms, "cursor set over the window");
}

void WaylandRelay::run()
{
    pollfd first[2] = {{listening_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // Waits for the first client or the destructor's byte, trying again when a signal interrupts.
    // With no client, no connection to the compositor is made.
    while (poll(first, 2, -1) < 0 && errno == EINTR) {
    }
    int client = first[0].revents & POLLIN ? accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    int server = client >= 0 ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    sockaddr_un a = address(upstream_);
    if (server >= 0 && connect(server, (sockaddr *)&a, sizeof a) == 0) {
        Requests requests;
        std::string events;
        std::vector<char> buffer(1 << 16);
        char *data = buffer.data();
        for (bool up = true; up;) {
            pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(p, 3, -1) < 0) {
                up = errno == EINTR;
                continue;
            }
            if (p[2].revents)
                break;
            // 0 is the client and 1 the compositor, so p[1 - from] is the other side. up is tested
            // again because the first pass may have ended the relay.
            for (int from : {0, 1}) {
                if (!up || !p[from].revents)
                    continue;
                std::vector<int> fds;
                ssize_t n = receive(p[from].fd, data, buffer.size(), &fds);
                // Before the send below: by the time the compositor gets a commit, its pixels have
                // been copied and published.
                if (n > 0 && from == 0 && requests.following()) {
                    requests.take(data, (size_t)n, fds);
                    publish(requests.window, requests.cursor, requests.fault);
                }
                // The compositor's deletions, for the ids the client may reuse.
                if (n > 0 && from == 1 && requests.following()) {
                    // Also before the send: the client cannot reuse an id until it has this event,
                    // and by then the old object is forgotten.
                    events.append(data, (size_t)n);
                    messages(&events, [&](const std::vector<uint32_t> &w) {
                        if (w[0] == DISPLAY && (w[1] & 0xFFFF) == DISPLAY_DELETE_ID && w.size() >= 3)
                            requests.deleted(w[2]);
                        return true;
                    });
                }
                // A read of 0 or less, or a failed send, ends the relay for both sides.
                up = n > 0 && send_all(p[1 - from].fd, data, (size_t)n, fds);
                // The receiver has descriptors of its own once they are sent, and Requests has its
                // duplicates, so these are closed whether or not the send worked.
                for (int fd : fds)
                    close(fd);
            }
        }
    } else {
        publish({}, {}, client < 0 ? "no client connected" : "the compositor could not be reached");
    }
    {
        // Set after the last publish(), so a waiter woken by the end already sees whatever was
        // found.
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        done_.notify_all();
    }
    if (client >= 0)
        close(client);
    if (server >= 0)
        close(server);
}

// Called after each client read that was decoded, mostly with nothing new. The first find of each
// kind and the first fault stay as they are, and waiters are woken only when one of these is
// added.
void WaylandRelay::publish(const Found &window, const Found &cursor, const std::string &fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool news = false;
    for (auto [mine, theirs] : {std::pair{&window_, &window}, std::pair{&cursor_, &cursor}})
        if (theirs->found && !mine->found) {
            *mine = *theirs;
            news = true;
        }
    if (!fault.empty() && fault_.empty()) {
        fault_ = fault;
        news = true;
    }
    if (news)
        done_.notify_all();
}

} // namespace e2e
