/*
 * Runs the X server, the helpers beside it and the program under test as child processes, and
 * turns screenshots into VGA palette indices that tests can compare. Each child comes from spawn()
 * and is collected through wait_exit(), which marks its Proc as gone, so signals and later waits
 * leave it alone. A Session builds its parts in member order: the server, then the optional window
 * manager or compositor, then the program, then the search for its window. The X tools run through
 * Xvfb::run(), which hands back status and output. Pictures pass from a PPM through parse_ppm() to
 * a Shot, and from there to indices_at() or find_frame().
 */
#include "xsession.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

// The position is the colour index that vga_index() returns, so the order matters: find_frame()
// looks for entry 4, the red 0xAA0000.
const uint32_t vga_rgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

// Forks a child that dies with us; in the child, setup runs before exec.
template <typename F>
Proc spawn(const std::vector<std::string> &argv, F setup)
{
    Proc p;
    pid_t parent = getpid();
    p.pid = fork();
    if (p.pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal would never come; a changed
        // parent pid shows that, and the child leaves at once.
        if (getppid() != parent)
            _exit(126);
        setup();
        testing_support::exec_child(argv);
    }
    // A pidfd becomes readable when the process ends, which lets wait_exit() poll for the end with
    // a time limit; waitpid has none.
    p.pidfd = (int)syscall(SYS_pidfd_open, p.pid, 0);
    return p;
}

// Does nothing for a child already collected or never started, so destructors can call it in any
// state.
void kill_and_reap(Proc &p)
{
    if (p.pid <= 0)
        return;
    // A wait of 0 ms collects a child that has already ended; only one still running gets the
    // signal.
    if (wait_exit(p, 0) < 0) {
        kill(p.pid, SIGKILL);
        wait_exit(p, 5000);
    }
}

} // namespace

int wait_exit(Proc &p, int ms)
{
    if (p.pid <= 0)
        return -1;
    pollfd pf = {p.pidfd, POLLIN, 0};
    if (p.pidfd >= 0 && poll(&pf, 1, ms) <= 0)
        return -1;
    int st = 0;
    // With a pidfd the poll has already seen the end, so this waitpid does not block.
    if (waitpid(p.pid, &st, p.pidfd >= 0 ? 0 : WNOHANG) != p.pid)
        return -1;
    if (p.pidfd >= 0)
        close(p.pidfd);
    // From here on the pid may belong to another process. The -1 makes later waits return -1 and
    // keeps the callers' pid > 0 checks from signalling a stranger.
    p.pid = p.pidfd = -1;
    // A child killed by SIGKILL (9) gives 137, the number a shell would report.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

Xvfb::Xvfb(int width, int height, int depth, int visual_class, const std::vector<std::string> &args)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // The write end of the pipe is passed by number and stays open across exec. With -noreset the
    // server keeps its state when its last client leaves, as happens between two short xdotool or
    // xmodmap runs.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", geometry,
                                     "-nolisten", "tcp", "-noreset"};
    if (visual_class >= 0)
        argv.insert(argv.end(), {"-cc", std::to_string(visual_class)});
    argv.insert(argv.end(), args.begin(), args.end());
    server_ = spawn(argv,
                    [&] {
                        close(fds[0]);
                        int null = open("/dev/null", O_RDWR);
                        dup2(null, 0);
                        dup2(null, 1);
                        dup2(null, 2);
                    });
    // With the parent's copy closed, a server that dies before it is ready ends the read below at
    // once, not after the full wait.
    close(fds[1]);
    // The server writes its display number once it accepts clients.
    std::string num;
    pollfd pf = {fds[0], POLLIN, 0};
    char c;
    // The limit of 10 s counts anew for each byte. On a timeout or an early end with nothing read,
    // display_ stays empty and ok() is false.
    while (poll(&pf, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        num += c;
    close(fds[0]);
    if (!num.empty())
        display_ = ":" + num;
}

Xvfb::~Xvfb()
{
    if (server_.pid > 0) {
        // SIGTERM lets the server remove its lock file and socket; SIGKILL follows only if it is
        // still there after 3 s.
        kill(server_.pid, SIGTERM);
        if (wait_exit(server_, 3000) < 0)
            kill_and_reap(server_);
    }
}

// Collects the child's standard output until it closes, then its status. timeout_ms limits each
// silence and then the wait for the end, not the whole run, so a tool that keeps writing may take
// longer. Status stays -1 if the tool had to be killed or the pipe could not be made; output read
// before that is kept.
Xvfb::Out Xvfb::run(const std::vector<std::string> &argv, int timeout_ms) const
{
    Out r;
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    Proc p = spawn(argv, [&] {
        setenv("DISPLAY", display_.c_str(), 1);
        close(fds[0]);
        dup2(fds[1], 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
    });
    // While the parent held a write end, read would never report the end of the output.
    close(fds[1]);
    pollfd pf = {fds[0], POLLIN, 0};
    char buf[65536];
    for (;;) {
        int n = poll(&pf, 1, timeout_ms);
        if (n <= 0)
            break;
        ssize_t got = read(fds[0], buf, sizeof buf);
        if (got <= 0)
            break;
        r.out.append(buf, got);
    }
    close(fds[0]);
    r.status = wait_exit(p, timeout_ms);
    if (r.status < 0)
        kill_and_reap(p);
    return r;
}

Client::Client(const Xvfb &x, const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    proc_ = spawn(argv, [&] {
        setenv("DISPLAY", x.display().c_str(), 1);
        for (const std::string &e : env) {
            // Splits at the first equals sign, so a value may contain more of them.
            size_t eq = e.find('=');
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    });
}

Client::~Client() { kill_and_reap(proc_); }

// The wait must come first: it collects a client that has ended and sets its pid to -1, which the
// second test then sees. The exit status is dropped.
bool Client::running() { return wait_exit(proc_, 0) < 0 && proc_.pid > 0; }

std::unique_ptr<Client> start_window_manager(const Xvfb &x, const std::string &dir)
{
    auto wm = std::make_unique<Client>(
        x, std::vector<std::string>{"openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"},
        std::vector<std::string>{"HOME=" + dir, "XDG_CONFIG_HOME=" + dir, "XDG_CACHE_HOME=" + dir});
    // A window manager announces itself on the root window once it runs,
    // and then what it does; a program that looks in between finds no
    // manager it can ask about its frame.
    bool up = testing_support::eventually(
        [&] {
            // A manager that has died also ends the wait, so a failed start does not cost the full
            // 10 s; the check after the loop tells the two apart.
            return !wm->running() ||
                   (x.run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") != std::string::npos &&
                    x.run({"xprop", "-root", "_NET_SUPPORTED"}).out.find("_NET_REQUEST_FRAME_EXTENTS") !=
                        std::string::npos);
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50));
    return up && wm->running() ? std::move(wm) : nullptr;
}

App::App(const Xvfb *x, const std::string &dir, const std::vector<std::string> &env,
         const std::vector<std::string> &wrap, bool close_stdout, const std::string &program)
    : dir_(dir)
{
    std::vector<std::string> argv = wrap;
    // The shell gets the program's path as its $0, closes fd 1 and replaces itself with the
    // program, so the pid stays the same.
    if (close_stdout)
        argv.insert(argv.end(), {"/bin/sh", "-c", "exec >&- \"$0\""});
    argv.push_back(program.empty() ? VELK_APP : program);
    proc_ = spawn(argv, [&] {
        if (x)
            setenv("DISPLAY", x->display().c_str(), 1);
        // Rescue files stay in the test's own directory.
        setenv("XDG_DATA_HOME", (dir + "/.data").c_str(), 1);
        testing_support::enter_child(dir, env);
    });
}

App::~App() { kill_and_reap(proc_); }

void App::signal(int sig)
{
    // After wait() has collected the program the pid is -1, and kill(-1, ...) would signal every
    // process the user may reach.
    if (proc_.pid > 0)
        kill(proc_.pid, sig);
}

int App::wait(int ms)
{
    // wait_exit() gives a status only once, so it is kept here and later calls return the same
    // value.
    if (status_ < 0)
        status_ = wait_exit(proc_, ms);
    return status_;
}

std::string App::out() const { return testing_support::read_file(dir_ + "/.stdout"); }
std::string App::err() const { return testing_support::read_file(dir_ + "/.stderr"); }
std::string App::said() const { return "The program's stdout:\n" + out() + "\nIts stderr:\n" + err() + "\n"; }

// prepare() runs while screen_ is initialised and completes env_ and wrap_, so those must be
// declared before screen_, and app after all three. The window is not looked for on a compositor,
// where screen_ is null, nor when a wanted window manager failed to start.
Session::Session(const Options &o)
    : x(o.width, o.height, o.depth, o.visual_class, o.xvfb_args), env_(o.env), wrap_(o.wrap), screen_(prepare(o)),
      key_delay_ms_(o.key_delay_ms), app(screen_, dir, env_, wrap_, o.close_stdout, o.program)
{
    if (screen_ && (!o.window_manager || wm))
        win = find_window(x, o.window_ms);
}

const Xvfb *Session::prepare(const Options &o)
{
    if (o.file_is_dir)
        mkdir((dir + "/VELK.APP").c_str(), 0755);
    else if (!o.file.empty())
        testing_support::write_file(dir + "/VELK.APP", o.file);
    if (o.launcher) {
        std::vector<std::string> l = o.launcher(dir);
        // The launcher's words follow wrap's, so a wrapper such as strace runs the launcher, which
        // in turn runs the program.
        wrap_.insert(wrap_.end(), l.begin(), l.end());
    }
    if (!x.ok())
        return &x;
    if (o.window_manager)
        wm = start_window_manager(x, dir);
    if (o.eacute_keycode)
        x.run({"xmodmap", "-e", "keycode " + std::to_string(o.eacute_keycode) + " = eacute"});
    if (o.compositor_width) {
        compositor = std::make_unique<Weston>(x, o.compositor_width, o.compositor_height, o.seatless, o.compositor_scale);
        // The compositor's window has the X server's keyboard under the
        // pointer, which rests on weston's panel, never over a window, so
        // that its cursor stays out of the screenshots.
        x.run({"xdotool", "mousemove", "900", "8"});
    }
    if (compositor) {
        std::vector<std::string> on = compositor->env();
        env_.insert(env_.begin(), on.begin(), on.end());
    }
    // The hook gets a Session still being built: x, dir, wm and compositor are ready, but app, win
    // and the key delay are not, so it must not call keys() or type().
    if (o.before)
        o.before(*this);
    return compositor ? nullptr : &x;
}

Session::~Session()
{
    // What the program said is gone with its directory: shown first on failure.
    if (testing::Test::HasFailure())
        std::fputs(app.said().c_str(), stderr);
}

bool Session::keys(const std::vector<std::string> &names)
{
    std::vector<std::string> argv = {"xdotool", "key", "--delay", std::to_string(key_delay_ms_)};
    argv.insert(argv.end(), names.begin(), names.end());
    return tool(argv);
}

bool Session::type(const std::string &ascii)
{
    return tool({"xdotool", "type", "--delay", std::to_string(key_delay_ms_), ascii});
}

bool Session::shot(Shot *out) { return screenshot(x, win, out); }

std::string Session::file() const { return testing_support::read_file(dir + "/VELK.APP"); }

std::string Session::title()
{
    std::string name = x.run({"xdotool", "getwindowname", win}).out;
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

// If the title does not return in time, no key is sent and the result is false.
bool Session::saved(int ms)
{
    bool shown = testing_support::eventually([&] { return title() == "Velvet Eclipse Lancer Knights"; },
                                             std::chrono::milliseconds(ms), std::chrono::milliseconds(30));
    return shown && keys({"space"});
}

std::string Session::size()
{
    Xvfb::Out r = x.run({"xdotool", "getwindowgeometry", "--shell", win});
    std::string w, h;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        // The --shell form prints NAME=value lines. If the tool fails, neither line is found and
        // the result is just "x".
        if (line.rfind("WIDTH=", 0) == 0)
            w = line.substr(6);
        if (line.rfind("HEIGHT=", 0) == 0)
            h = line.substr(7);
    }
    return w + "x" + h;
}

std::string find_window(const Xvfb &x, int ms)
{
    // timeout takes seconds, so 10000 ms becomes 10.000000. run() gets a second more, so that
    // timeout ends the search first and its failing status comes back. If several windows match,
    // the first id is taken.
    Xvfb::Out r = x.run({"timeout", std::to_string(ms / 1000.0), "xdotool", "search", "--sync", "--onlyvisible",
                         "--name", "^Velvet Eclipse Lancer Knights$"},
                        ms + 1000);
    std::istringstream in(r.out);
    std::string id;
    in >> id;
    return r.status == 0 ? id : "";
}

bool screenshot(const Xvfb &x, const std::string &window, Shot *s)
{
    // A PPM from ImageMagick's grab: its header says the size.
    Xvfb::Out r = x.run({"import", "-window", window, "-depth", "8", "ppm:-"});
    return r.status == 0 && parse_ppm(r.out, s);
}

bool parse_ppm(const std::string &ppm, Shot *s)
{
    std::istringstream in(ppm);
    std::string magic;
    int maxval;
    in >> magic >> s->w >> s->h >> maxval;
    // Exactly one whitespace byte separates the header from the pixels; skipping more could eat
    // pixel bytes that happen to look like whitespace.
    in.get();
    if (magic != "P6" || maxval != 255 || s->w <= 0 || s->h <= 0)
        return false;
    // A 1024 x 768 picture needs 2359296 bytes after the header. Fewer is a failure, with w and h
    // already overwritten but rgb untouched; extra bytes are ignored.
    size_t off = (size_t)in.tellg(), n = (size_t)s->w * s->h * 3;
    if (ppm.size() < off + n)
        return false;
    s->rgb.assign(ppm.begin() + off, ppm.begin() + off + n);
    return true;
}

Weston::Weston(const Xvfb &x, int width, int height, bool headless, int scale) : x_(x)
{
    // Its runtime directory must be private to its user, as logind makes it.
    if (chmod(dir_.path().c_str(), 0700) != 0)
        return;
    socket_ = "velk-" + std::to_string(getpid());
    std::vector<std::string> args = {"weston", "--socket=" + socket_, "--debug",
                                     "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                                     "--no-config"};
    if (headless) {
        // GL (on llvmpipe) rather than pixman: weston's pixman renderer
        // reads a client's shared-memory surface back blank in screenshots.
        args.insert(args.begin() + 1, {"--backend=headless-backend.so", "--use-gl"});
    } else {
        args.insert(args.begin() + 1, {"--backend=x11-backend.so", "--scale=" + std::to_string(scale)});
    }
    server_ = std::make_unique<Client>(x, args, std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir_, "HOME=" + dir_});
    // Ready once it takes clients: a client of its own gets an answer.
    ok_ = testing_support::eventually(
        [&] {
            // The socket file is checked first because it is cheap; weston-info then proves that
            // the compositor answers. A dead compositor ends the wait early, and the last
            // running() turns that into false.
            return !server_->running() ||
                   (access((dir_ + "/" + socket_).c_str(), F_OK) == 0 &&
                    x_.run({"env", "-u", "DISPLAY", "XDG_RUNTIME_DIR=" + dir_, "WAYLAND_DISPLAY=" + socket_,
                            "weston-info"})
                            .status == 0);
        },
        std::chrono::seconds(20), std::chrono::milliseconds(100)) &&
          server_->running();
}

// The compositor must be gone before its runtime directory is removed; after stop() this does
// nothing.
Weston::~Weston() { server_.reset(); }

std::vector<std::string> Weston::env() const
{
    return {"DISPLAY=", "XDG_RUNTIME_DIR=" + dir_, "WAYLAND_DISPLAY=" + socket_};
}

bool Weston::screenshot(Shot *s) const
{
    // The screenshooter writes a PNG into its working directory, the
    // runtime directory here; one at a time, read and removed.
    if (x_.run({"env", "-C", dir_, "-u", "DISPLAY", "XDG_RUNTIME_DIR=" + dir_, "WAYLAND_DISPLAY=" + socket_,
                "weston-screenshooter"})
            .status != 0)
        return false;
    DIR *d = opendir(dir_.path().c_str());
    std::string png;
    // The rest of the file name is not known here, so the file is found by its first 18
    // characters.
    while (dirent *e = d ? readdir(d) : nullptr)
        if (std::strncmp(e->d_name, "wayland-screenshot", 18) == 0)
            png = dir_ + "/" + e->d_name;
    if (d)
        closedir(d);
    if (png.empty())
        return false;
    Xvfb::Out r = x_.run({"convert", png, "-depth", "8", "ppm:-"});
    // Removed even if convert failed, or the next call could pick up this old picture.
    unlink(png.c_str());
    return r.status == 0 && parse_ppm(r.out, s);
}

Bits bits_of_depth(int depth)
{
    switch (depth) {
    case 15:
        return {5, 5, 5};
    case 16:
        return {5, 6, 5};
    default:
        return {8, 8, 8};
    }
}

uint8_t vga_index(uint32_t rgb, Bits bits)
{
    // Scales 0..255 to b bits, rounded to the nearest. At 5 bits 0xAA gives (170 * 31 + 127) / 255
    // = 21, and so does 0xAD, the value a 16-bit screen may show for it; at 8 bits the value is
    // unchanged and the match exact.
    auto q = [](uint32_t v, int b) { return (v * ((1u << b) - 1) + 127) / 255; };
    auto same = [&](uint32_t a, uint32_t c) {
        return q(a >> 16 & 255, bits.r) == q(c >> 16 & 255, bits.r) &&
               q(a >> 8 & 255, bits.g) == q(c >> 8 & 255, bits.g) && q(a & 255, bits.b) == q(c & 255, bits.b);
    };
    for (int i = 0; i < 16; i++)
        if (same(rgb, vga_rgb[i]))
            return (uint8_t)i;
    return 255;
}

std::vector<uint8_t> to_indices(const Shot &s, int scale)
{
    // A 1024 x 768 shot at scale 1 puts the picture at (192, 144). At scale 2 the x offset is
    // -128, and indices_at() answers with 255 throughout.
    return indices_at(s, (s.w - 640 * scale) / 2, (s.h - 480 * scale) / 2, scale);
}

std::vector<uint8_t> indices_at(const Shot &s, int ox, int oy, int scale, Bits bits)
{
    std::vector<uint8_t> idx(640 * 480, 255);
    if (ox < 0 || oy < 0 || ox + 640 * scale > s.w || oy + 480 * scale > s.h)
        return idx;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            uint32_t c = s.at(ox + x * scale, oy + y * scale);
            bool same = true;
            for (int dy = 0; dy < scale; dy++)
                for (int dx = 0; dx < scale; dx++)
                    same = same && s.at(ox + x * scale + dx, oy + y * scale + dy) == c;
            // Blocks are compared by raw colour before the lookup, so two shades that would round
            // to the same index still count as mixed.
            if (same)
                idx[y * 640 + x] = vga_index(c, bits);
        }
    return idx;
}

// Works back from two edges of the frame. At scale 1, a top line in row 145 and a last red pixel
// in column 831 give fx = 831 + 1 - 640 = 192 and fy = 145 - 1 = 144. The first row that is red
// enough decides: if its corner falls outside the shot the result is false and no later row is
// tried.
bool find_frame(const Shot &s, int scale, Bits bits, int *fx, int *fy)
{
    // Noise lands on the frame too, so its top row is the first mostly red
    // one, and its right end the rightmost red pixel of the banner: nothing
    // of the picture lies right of column 639.
    for (int y = 0; y < s.h; y++) {
        int red = 0;
        for (int x = 0; x < s.w; x++)
            red += vga_index(s.at(x, y), bits) == 4;
        if (red < 400 * scale)
            continue;
        int right = -1;
        for (int yy = y; yy < std::min(s.h, y + 100 * scale); yy++)
            for (int x = 0; x < s.w; x++)
                if (vga_index(s.at(x, yy), bits) == 4)
                    right = std::max(right, x);
        *fx = right + 1 - 640 * scale;
        *fy = y - scale;
        return *fx >= 0 && *fy >= 0;
    }
    return false;
}

std::vector<LostCase> lost_cases()
{
    // One entry for each of the ten questions, an empty one where only Enter is pressed; the
    // closing screen's key list must spell out the same answers.
    const std::vector<std::string> all = {"Mo", "Bx", "3", "", "", "555", "", "", "", "end"};
    std::vector<LostCase> cases = {
        {"first answer", {"M", "o"}, replay::Script().type("Mo"), {"Mo"}, false},
        {"second answer, Backspace",
         {"M", "o", "Return", "B", "e", "BackSpace", "x"},
         replay::Script().type("Mo").key(replay::ENTER).type("Be").key(replay::BACKSPACE).type("x"),
         {"Mo", "Bx"},
         false},
        {"closing screen",
         {"M", "o", "Return", "B", "x", "Return", "3", "Return", "Return", "Return", "5", "5", "5", "Return",
          "Return", "Return", "Return", "e", "n", "d", "Return"},
         replay::Script(),
         all,
         true},
    };
    // The closing screen must still be the last case here, since back() fills in its script and
    // the next case copies its keys.
    for (const std::string &a : all)
        cases.back().shown.type(a).key(replay::ENTER);
    // The last answer half typed: nine Enters' worth of keys, then "en".
    LostCase tenth = {"tenth answer being typed", cases.back().keys, replay::Script(), all, false};
    // Drops the final "d" and "Return", which leaves the tenth answer at "en".
    tenth.keys.resize(tenth.keys.size() - 2);
    tenth.answers.back() = "en";
    for (size_t q = 0; q < 9; q++)
        tenth.shown.type(all[q]).key(replay::ENTER);
    tenth.shown.type("en");
    cases.push_back(tenth);
    for (LostCase &c : cases)
        c.shown.dump("shown").key(' ');
    return cases;
}

} // namespace e2e
