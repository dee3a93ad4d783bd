// The end-to-end scenarios every window session must pass (scenarios.cpp),
// whatever shows the window: the X11 window, the Wayland window, the
// Windows program under wine. Each session kind brings a WindowRun, which starts
// the program on its screen and drives and reads it; each test program
// instantiates the scenarios for the kinds it has.
#pragma once
#include "replay_kit.h"
#include "xsession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// What a scenario's run starts with.
struct Setup {
    std::string file;      // VELK.APP before the run, if not empty
    std::string clipboard; // the clipboard's text, held by another client from before the program starts
};

// One run of the program in one kind of window session, on a 1024 x 768
// screen where the window opens at 1x and full screen fits the picture to
// the screen (a whole scale would fill under 3/4 of it).
class WindowRun {
public:
    virtual ~WindowRun() = default;
    // The program's window is up; what is wrong if it is not.
    virtual std::string up() = 0;
    // xdotool key names, or "#digits": the digits on the keypad with Alt held.
    virtual bool keys(const std::vector<std::string> &names) = 0;
    virtual bool type(const std::string &ascii) = 0;
    // Alt+Enter with right Alt alone (xdotool would press left Alt with it).
    virtual bool right_alt_enter() = 0;
    // Polls until the window shows want at 1x (below the banner, the banner
    // a frame with noise and title; with banner false the whole of want);
    // the last shortcoming if it does not.
    virtual std::string await_window(const replay::Screen &want, bool banner) = 0;
    // The same for the whole screen, the picture fitted to it.
    virtual std::string await_full_screen(const replay::Screen &want, bool banner) = 0;
    // The window's close button.
    virtual bool close() = 0;
    // After the closing key: the run's end, once the line saying where the
    // file went has been taken away where the window shows it.
    virtual int saved() = 0;
    // Status, or -1 if it has not ended within ms.
    virtual int wait(int ms) = 0;
    virtual std::string out() = 0;
    virtual std::string err() = 0;
    // VELK.APP now, the folder it is in, and the folder the run keeps
    // rescue files in.
    virtual std::string file() = 0;
    virtual std::string folder() = 0;
    virtual std::string rescue_folder() = 0;
    // stderr's line for the saved file, and for the rescue file answers-N.txt.
    virtual std::string saved_line() = 0;
    virtual std::string kept_line(int n) = 0;
    // The paste keys this system has; whether a key types é.
    virtual std::vector<std::string> paste_keys() = 0;
    virtual bool types_eacute() = 0;
};

// What the three kinds share: a Session on a private X server, keys and
// text typed into it with xdotool, full screen read from the root window;
// the Linux program's files and lines.
class SessionRun : public WindowRun {
public:
    bool keys(const std::vector<std::string> &names) override;
    bool type(const std::string &ascii) override;
    bool right_alt_enter() override;
    std::string await_full_screen(const replay::Screen &want, bool banner) override;
    std::string rescue_folder() override { return s->dir + "/.data/velk"; }
    std::string saved_line() override { return "Saved " + s->dir + "/VELK.APP\n"; }
    std::string kept_line(int n) override
    {
        return "The answers are kept in " + rescue_folder() + "/answers-" + std::to_string(n) + ".txt\n";
    }
    int wait(int ms) override { return s->app.wait(ms); }
    std::string out() override { return s->app.out(); }
    std::string err() override { return s->app.err(); }
    std::string file() override { return s->file(); }
    std::string folder() override { return s->dir.path(); }

protected:
    std::unique_ptr<Session> s;
};

// Starts a client that holds text as the X clipboard's (xclip), once the
// clipboard is its; null if it does not take it within 5 s.
std::unique_ptr<Client> hold_clipboard(Session &s, const std::string &text);

struct SessionKind {
    const char *name;
    std::function<std::unique_ptr<WindowRun>(const Setup &)> start;
};

class Scenario : public testing::TestWithParam<SessionKind> {};

inline void PrintTo(const SessionKind &kind, std::ostream *os) { *os << kind.name; }

inline std::string kind_name(const testing::TestParamInfo<SessionKind> &info) { return info.param.name; }

// The spare keycode that carries é for the whole run, on every X server
// here: the 102nd key (<LSGT>), which a US map leaves spare and which wine,
// which gives keys outside the PC keyboard no character, reads too.
constexpr int EACUTE_KEYCODE = 94;

// The sanitizers' settings for a child whose leaks cannot be checked.
std::string no_leak_check();

} // namespace e2e
