// A Wayland socket of the test's own between one client and the compositor:
// bytes and descriptors relayed both ways as they come, the client's requests
// read on the way for the first buffer it commits to its window's surface
// (the xdg_surface's wl_surface, not a decoration's subsurface or a cursor's),
// whose pixels are copied out of the shared memory before the compositor
// even hears of the commit.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// A buffer as the client committed it: its pixels (XRGB, the alpha byte
// dropped), row after row, and the surface's buffer scale at that commit.
struct Committed {
    int width = 0, height = 0, scale = 1;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[(size_t)y * width + x]; }
};

class WaylandRelay {
public:
    // Listens at path from now on, so a client may be started at once, and
    // relays the first that connects to the compositor's socket upstream.
    WaylandRelay(const std::string &path, const std::string &upstream);
    ~WaylandRelay();
    bool ok() const { return listening_ >= 0; }
    // Waits up to ms for the first buffer committed to the window's surface:
    // "" with *out set, else what went wrong.
    std::string first_commit(Committed *out, int ms);

private:
    void run();
    void finish(const std::string &fault, Committed c = {});

    std::string path_, upstream_;
    int listening_ = -1;
    int stop_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::string fault_;
    Committed committed_;
    std::thread thread_;
};

} // namespace e2e
