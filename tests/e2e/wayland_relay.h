// A Wayland socket of the test's own between one client and the compositor:
// bytes and descriptors relayed both ways as they come, the client's requests
// read on the way for the first buffer it commits to its window's surface
// (the xdg_surface's wl_surface, not a decoration's subsurface) and the
// first cursor it sets, whose pixels are copied out of the shared memory
// before the compositor even hears of them.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// A buffer as the client committed it: its pixels as ARGB (alpha 0xFF where
// the format has none), row after row; the surface's buffer scale at that
// commit, and for a cursor its hotspot.
struct Committed {
    int width = 0, height = 0, scale = 1, hot_x = 0, hot_y = 0;
    std::vector<uint32_t> argb;
    uint32_t at(int x, int y) const { return argb[(size_t)y * width + x]; }
};

class WaylandRelay {
public:
    // Listens at path from now on, so a client may be started at once, and
    // relays the first that connects to the compositor's socket upstream.
    WaylandRelay(const std::string &path, const std::string &upstream);
    ~WaylandRelay();
    bool ok() const { return listening_ >= 0; }
    // Each waits up to ms for its buffer: "" with *out set, else what went
    // wrong. The first buffer committed to the window's surface:
    std::string first_commit(Committed *out, int ms);
    // The first cursor the pointer is given, with its hotspot:
    std::string first_cursor(Committed *out, int ms);

    struct Found {
        bool found = false;
        Committed buffer;
    };

private:
    void run();
    void publish(const Found &window, const Found &cursor, const std::string &fault);
    std::string await(const Found &f, Committed *out, int ms, const std::string &what);

    std::string path_, upstream_;
    int listening_ = -1;
    int stop_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable done_;
    Found window_, cursor_;
    std::string fault_;
    bool ended_ = false;
    std::thread thread_;
};

} // namespace e2e
