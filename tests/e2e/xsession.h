// A private X server for one test, the real windowed program in it, and the
// X tools that drive and photograph it. Everything started here dies with
// the test process, also when it fails or is killed on a timeout.
#pragma once
#include "replay_kit.h"
#include "run.h"

#include <cstdint>
#include <functional>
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
    // depth: bits a pixel of the screen; visual_class: Xvfb's -cc number for
    // the default visual (5 DirectColor), or -1 for the server's choice.
    // args: more of the server's options ("-fp built-ins": no fonts but its own).
    Xvfb(int width, int height, int depth = 24, int visual_class = -1, const std::vector<std::string> &args = {});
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

// A Wayland compositor (weston with its x11 backend) in a window of the X
// server, at its own socket and runtime directory; the Wayland session tests
// run the program in it with DISPLAY unset.
class Weston {
public:
    // headless: weston's headless backend, which offers no seat, so no key
    // ever reaches a client. scale: its output's, in a window that many
    // times the size.
    Weston(const Xvfb &x, int width, int height, bool headless = false, int scale = 1);
    ~Weston();
    bool ok() const { return ok_; }
    // The environment that puts a client on this compositor and on no X server.
    std::vector<std::string> env() const;
    // The compositor's screen through weston-screenshooter, RGB bytes.
    bool screenshot(struct Shot *out) const;
    // Kills the compositor (SIGKILL), its clients' connections with it.
    void stop() { server_.reset(); }

private:
    const Xvfb &x_;
    testing_support::ScratchDir dir_;
    std::string socket_;
    std::unique_ptr<Client> server_;
    bool ok_ = false;
};

// The windowed program with DISPLAY at the server, in its own directory.
class App {
public:
    // XDG_DATA_HOME is dir/.data, so rescue files stay in dir.
    // env entries "NAME=value" are added; "NAME=" removes NAME. wrap runs
    // before the program (strace ...), which is started with fd 1 closed
    // if close_stdout. program: another program than the window's own.
    App(const Xvfb *x, const std::string &dir, const std::vector<std::string> &env = {},
        const std::vector<std::string> &wrap = {}, bool close_stdout = false, const std::string &program = "");
    ~App();
    int pid() const { return proc_.pid; }
    void signal(int sig);
    // Status, or -1 if it has not ended within ms.
    int wait(int ms);
    std::string out() const;
    std::string err() const;
    // Both, labelled, for a failed test's report.
    std::string said() const;

private:
    Proc proc_;
    std::string dir_;
    int status_ = -1;
};

class Session;

// How a session's program is started, and what it finds.
struct Options {
    int width = 1024, height = 768;       // the X screen
    int depth = 24, visual_class = -1;    // its visual (see Xvfb)
    std::vector<std::string> xvfb_args;   // more of the server's options
    std::string file;                     // VELK.APP before the run, if not empty
    bool file_is_dir = false;             // a directory where VELK.APP would go
    bool window_manager = false;          // openbox on the screen first
    int eacute_keycode = 0;               // a spare keycode that carries é for the whole run
    int compositor_width = 0, compositor_height = 0; // the program on weston in the X screen, if set
    int compositor_scale = 1;             // that weston's output scale
    bool seatless = false;                // that weston on its headless backend: no seat, no window
    std::function<void(Session &)> before; // once the server is up, before the program
    std::vector<std::string> env;         // for the program, as for App
    std::vector<std::string> wrap;        // run before the program (strace ...)
    std::function<std::vector<std::string>(const std::string &dir)> launcher; // after wrap, given the directory
    bool close_stdout = false;
    std::string program;                  // another program than the window's own
    int window_ms = 10000;                // how long the window may take to show
    int key_delay_ms = 15;
};

// One run of the program on its own X server (or compositor), in its own
// directory, which goes with the session; what the program said is shown
// first if the test failed.
class Session {
public:
    explicit Session(const Options &o = {});
    ~Session();

    Xvfb x;
    testing_support::ScratchDir dir;
    std::unique_ptr<Client> wm;
    std::unique_ptr<Weston> compositor;

private:
    // Made in this order before the program starts: its environment and
    // wrapper, completed by prepare(), which also gives its screen.
    std::vector<std::string> env_, wrap_;
    const Xvfb *screen_;
    int key_delay_ms_;

public:
    App app;
    std::string win; // the program's X window; empty on a compositor or if none showed

    bool tool(const std::vector<std::string> &argv, int ms = 10000) { return x.run(argv, ms).status == 0; }
    bool focus() { return tool({"xdotool", "windowfocus", "--sync", win}); }
    bool activate() { return tool({"xdotool", "windowactivate", "--sync", win}); }
    // xdotool key names, or ASCII text typed, one at a time.
    bool keys(const std::vector<std::string> &names);
    bool type(const std::string &ascii);
    bool shot(struct Shot *out);
    // The window's title as the X server has it.
    std::string title();
    // After the closing key, with standard output no terminal: waits for the
    // line that says where the file went (the title is the program's again
    // once it shows) and takes it away with a key, as a user would.
    bool saved(int ms = 5000);
    // VELK.APP as it is now.
    std::string file() const;
    // The window's size as the X server has it, "WxH".
    std::string size();

private:
    const Xvfb *prepare(const Options &o);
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
bool screenshot(const Xvfb &x, const std::string &window, Shot *out);
// A PPM image (P6, 8 bits a channel) as a shot.
bool parse_ppm(const std::string &ppm, Shot *out);
// The bits of each channel a screen keeps (5, 6 and 5 at depth 16): a
// colour there is a VGA colour if it is that colour's nearest.
struct Bits {
    int r = 8, g = 8, b = 8;
};
Bits bits_of_depth(int depth);
// The VGA colour index of a screen colour, or 255.
uint8_t vga_index(uint32_t rgb, Bits bits = {});

// The screenshot's 640 x 480 picture as colour indices of the VGA palette,
// each index read from a scale x scale block that must be all one colour; a
// pixel that is no palette colour or a mixed block becomes 255. The picture
// is centred in the shot, or at (x, y).
std::vector<uint8_t> to_indices(const Shot &s, int scale);
std::vector<uint8_t> indices_at(const Shot &s, int x, int y, int scale, Bits bits = {});
// Where the picture's red banner frame puts its top-left corner (the frame's
// top line runs from (1, 1) to (639, 1)); false if it is not in the shot.
bool find_frame(const Shot &s, int scale, Bits bits, int *x, int *y);

extern const uint32_t vga_rgb[16];

// Runs whose display goes away: the keys typed (xdotool key names) up to
// then, and the answers that must come out of them.
struct LostCase {
    const char *name;
    std::vector<std::string> keys;
    replay::Script shown; // the same keys and a dump "shown", for the screen to wait for
    std::vector<std::string> answers;
    bool closing; // all ten answered: the closing screen, which has no banner
};
std::vector<LostCase> lost_cases();

} // namespace e2e
