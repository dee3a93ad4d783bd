// Headless display: the same kernel with no window. Keys come from a script,
// the program's one argument (velk_app_headless SCRIPT), read when the
// program opens its screen, that also says how many animation passes run
// before each one, so a replay always gives the same screen; the screen is
// dumped at the script's points.
// It is the reference the other backends are compared with: the same keys
// give the same screens and the same VELK.APP. No clock, no frame loop, no
// windowing system.
//
// Script, one command a line ('#' starts a comment):
//   pass N       N animation passes run before the next key
//   key CODE     one BIOS key code (decimal or 0x...), scan code high byte
//   text STRING  the rest of the line, one key per code-page 437 character
//   ahead CODE.. several BIOS key codes queued at once, as when keys are typed
//                faster than the program draws; a dump that follows is taken
//                only when the program has used them all and wants a key
//   dump PATH    writes PATH.png and PATH.idx when the program next wants a key
//   atexit PATH  the same dump when the process ends
//   hold PATH    creates PATH and takes no more keys: the run waits until
//                something from outside (a signal) ends it
#include "display/display.h"
#include "headless/dump.h"
#include "host/ending.h"
#include "host/start.h"
#include "machine/keyboard.h"
#include "machine/vga.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Step {
    enum { PASS, KEY, AHEAD, DUMP, HOLD } kind;
    long n;
    std::string path;
    std::vector<uint16_t> keys;
};

std::deque<Step> script;
std::string exit_dump;
long passes_run = 0;

void dump(const std::string &path)
{
    if (!dump_png(path + ".png", vga::fb) || !dump_idx(path + ".idx", vga::fb))
        std::fprintf(stderr, "headless: cannot write %s\n", path.c_str());
}

void dump_at_exit()
{
    if (!exit_dump.empty())
        dump(exit_dump);
}

// Runs the script up to the next key or pass; false when it has ended.
bool advance(bool passes_allowed)
{
    while (!script.empty()) {
        Step &s = script.front();
        if (s.kind == Step::DUMP) {
            dump(s.path);
            script.pop_front();
        } else if (s.kind == Step::HOLD) {
            if (FILE *f = std::fopen(s.path.c_str(), "w"))
                std::fclose(f);
            for (;;)
                pause();
        } else if (s.kind == Step::PASS) {
            if (passes_allowed && s.n > 0) {
                s.n--;
                passes_run++;
                return true;
            }
            script.pop_front();
        } else if (s.kind == Step::AHEAD) {
            for (uint16_t k : s.keys)
                kbd::push(k);
            bool any = !s.keys.empty();
            script.pop_front();
            if (any)
                return true;
        } else {
            kbd::push((uint16_t)s.n);
            script.pop_front();
            return true;
        }
    }
    return false;
}

[[noreturn]] void script_ended()
{
    std::fprintf(stderr, "headless: script ended after %ld passes\n", passes_run);
    std::exit(2);
}

bool load(const char *path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string cmd;
        if (!(ls >> cmd) || cmd[0] == '#')
            continue;
        std::string arg;
        std::getline(ls >> std::ws, arg);
        if (cmd == "pass") {
            script.push_back({Step::PASS, std::strtol(arg.c_str(), nullptr, 0), {}, {}});
        } else if (cmd == "key") {
            script.push_back({Step::KEY, std::strtol(arg.c_str(), nullptr, 0), {}, {}});
        } else if (cmd == "ahead") {
            Step s{Step::AHEAD, 0, {}, {}};
            std::istringstream codes(arg);
            std::string code;
            while (codes >> code)
                s.keys.push_back((uint16_t)std::strtol(code.c_str(), nullptr, 0));
            script.push_back(s);
        } else if (cmd == "text") {
            kbd::clear();
            kbd::push_text(arg.c_str(), 0);
            uint16_t k;
            while (kbd::pop(&k))
                script.push_back({Step::KEY, k, {}, {}});
        } else if (cmd == "dump") {
            script.push_back({Step::DUMP, 0, arg, {}});
        } else if (cmd == "hold") {
            script.push_back({Step::HOLD, 0, arg, {}});
        } else if (cmd == "atexit") {
            exit_dump = arg;
        } else {
            std::fprintf(stderr, "headless: unknown script command '%s'\n", cmd.c_str());
            return false;
        }
    }
    ending::at_end(dump_at_exit);
    return true;
}

} // namespace

bool display_open(const char *, const char *)
{
    const std::vector<std::string> &args = host::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s SCRIPT\n", args.empty() ? "velk_app_headless" : args[0].c_str());
        std::exit(2);
    }
    if (!load(args[1].c_str())) {
        std::fprintf(stderr, "%s: cannot read script %s\n", args[0].c_str(), args[1].c_str());
        std::exit(2);
    }
    return true;
}
void display_close() {}

void display_pace()
{
    if (!advance(true))
        script_ended();
}

void display_wait_key()
{
    if (!advance(false))
        script_ended();
}
