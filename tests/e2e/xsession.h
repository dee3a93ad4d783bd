// A private X server for one test, the real windowed program in it, and the
// X tools that drive and photograph it. Everything started here dies with
// the test process, also when it fails or is killed on a timeout.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

struct Proc {
    int pid = -1;
    int pidfd = -1;
};

// Waits up to ms for the process to end; its status (128 + signal when
// killed), or -1 if it is still running.
int wait_exit(Proc &p, int ms);

class Xvfb {
public:
    Xvfb(int width, int height);
    ~Xvfb();
    bool ok() const { return !display_.empty(); }
    const std::string &display() const { return display_; }

    struct Out {
        int status = -1;
        std::string out;
    };
    // Runs an X client (xdotool, xmodmap, import ...) against this server.
    Out run(const std::vector<std::string> &argv, int timeout_ms = 10000) const;

private:
    Proc server_;
    std::string display_;
};

// Another X client that runs beside the test, such as a window manager;
// ended with the test. env entries "NAME=value" are added.
class Client {
public:
    Client(const Xvfb &x, const std::vector<std::string> &argv, const std::vector<std::string> &env = {});
    ~Client();
    bool running();

private:
    Proc proc_;
};

// Starts a window manager (openbox) on the server, its files in dir, and
// waits until it has taken the screen; null if it did not within 10 s.
std::unique_ptr<Client> start_window_manager(const Xvfb &x, const std::string &dir);

// The windowed program with DISPLAY at the server, in its own directory.
class App {
public:
    // XDG_DATA_HOME is dir/.data, so rescue files stay in dir.
    // env entries "NAME=value" are added; "NAME=" removes NAME. wrap runs
    // before the program (strace ...), which is started with fd 1 closed
    // if close_stdout.
    App(const Xvfb *x, const std::string &dir, const std::vector<std::string> &env = {},
        const std::vector<std::string> &wrap = {}, bool close_stdout = false);
    ~App();
    int pid() const { return proc_.pid; }
    void signal(int sig);
    // Status, or -1 if it has not ended within ms.
    int wait(int ms);
    std::string out() const;
    std::string err() const;

private:
    Proc proc_;
    std::string dir_;
    int status_ = -1;
};

// A screenshot of a window, RGB bytes.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const
    {
        const uint8_t *p = &rgb[(y * w + x) * 3];
        return p[0] << 16 | p[1] << 8 | p[2];
    }
};

// The mapped window with the program's title; empty if none within ms.
std::string find_window(const Xvfb &x, int ms);
// A message box of the program's over its window: a dialog window with its
// title; empty if none within ms.
std::string find_box(const Xvfb &x, const std::string &window, int ms);
bool screenshot(const Xvfb &x, const std::string &window, Shot *out);
// The screenshot's 640 x 480 picture as colour indices of the VGA palette,
// each index read from a scale x scale block that must be all one colour; a
// pixel that is no palette colour or a mixed block becomes 255.
std::vector<uint8_t> to_indices(const Shot &s, int scale);

extern const uint32_t vga_rgb[16];

} // namespace e2e
