// velk_app --read: the applications that arrive, read back for the
// collection board. A table of files, each with the exact output it gives;
// many at once into CSV, read back by Python's csv module; and never a raw
// control byte on standard output, whatever the answers hold.
#include "host/reading.h"
#include "machine/cp437.h"
#include "program/program.h"
#include "run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using Outcome = testing_support::Run;
using testing_support::ScratchDir;
using testing_support::write_file;

namespace {

// A file's ten lines as the program writes them, from the answers in file
// order (a '\n' in one as CR LF).
std::string app(const std::vector<std::string> &by_line)
{
    std::string f;
    for (int i = 0; i < program::ANSWERS; i++) {
        f += program::FILE_LINES[i].label;
        for (char c : i < (int)by_line.size() ? by_line[i] : "")
            f += c == '\n' ? std::string("\r\n") : std::string(1, c);
        f += "\r\n";
    }
    return f;
}

std::string captured_out, captured_err;
bool to_out(const char *p, size_t n)
{
    captured_out.append(p, n);
    return true;
}
bool to_err(const char *p, size_t n)
{
    captured_err.append(p, n);
    return true;
}

// --read with args in dir, as the program runs it.
Outcome read_in(const std::string &dir, std::vector<std::string> args)
{
    char here[4096];
    if (!getcwd(here, sizeof here) || chdir(dir.c_str()) != 0)
        return {};
    captured_out.clear();
    captured_err.clear();
    args.insert(args.begin(), "--read");
    Outcome r;
    r.status = reading::run(args, to_out, to_err);
    r.out = captured_out;
    r.err = captured_err;
    if (chdir(here) != 0)
        r.status = -1;
    return r;
}

// The same, by the program itself, with no display it could open a window on.
Outcome read_by_program(const std::string &dir, std::vector<std::string> args)
{
    args.insert(args.begin(), {VELK_APP, "--read"});
    return testing_support::run(args, dir, {"DISPLAY=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET=", "XDG_RUNTIME_DIR="});
}

// What is wrong with out as text for a terminal: a control byte but the
// line ends (LF, or CR LF with crlf), DEL, a C1 control, bytes not UTF-8.
std::string raw_bytes(const std::string &out, bool crlf)
{
    const unsigned char *p = (const unsigned char *)out.data();
    for (size_t i = 0; i < out.size(); i++) {
        unsigned char c = p[i];
        bool line_end = c == '\n' && (!crlf || (i > 0 && p[i - 1] == '\r'));
        bool cr = crlf && c == '\r' && i + 1 < out.size() && p[i + 1] == '\n';
        if ((c < 32 && !line_end && !cr) || c == 127)
            return "control byte " + std::to_string(c) + " at " + std::to_string(i);
        if (c >= 0x80) {
            int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
            if (n < 0 || i + n >= out.size() + 0 || (c == 0xC2 && p[i + 1] < 0xA0))
                return "not UTF-8, or C1, at " + std::to_string(i);
            for (int k = 1; k <= n; k++)
                if ((p[i + k] & 0xC0) != 0x80)
                    return "not UTF-8 at " + std::to_string(i);
            i += n;
        }
    }
    return "";
}

} // namespace

// Each file alone, and a mix: standard output byte for byte, what standard
// error names, the status; read in this process, and by the program.
TEST(Reading, TableOfFiles)
{
    ScratchDir dir;
    // An applicant who typed Esc[2J, Tab, Ctrl+G, é, £, ½, Ctrl+J and DEL.
    write_file(dir + "/typed.app", app({"Mo\x1b[2J", "a\tb", "\x07" "555", "Ren\x82", "\x9c" "5", "\xab", "one\ntwo",
                                        "\x7f", "=1+1", ""}));
    write_file(dir + "/empty.app", app({}));
    write_file(dir + "/full.app", app({std::string(80, 'x'), std::string(40, '\n')}));
    std::string lf = app({"Mo"});
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;)
        lf.erase(at, 1);
    write_file(dir + "/lf.app", lf);
    std::string nine = app({});
    write_file(dir + "/nine.app", nine.substr(0, nine.rfind("Affils:")));
    std::string label = app({"Mo"});
    label.replace(label.find("Phone Number:"), 13, "Voice Phone #:");
    write_file(dir + "/label.app", label);
    write_file(dir + "/long.app", app({std::string(81, 'x')}));
    write_file(dir + "/nul.app", app({"Mo", std::string("R\0e", 3)}));
    write_file(dir + "/cr.app", app({"M\ro"}));
    write_file(dir + "/no_end.app", app({}).substr(0, app({}).size() - 2));
    write_file(dir + "/esc\x1b]0;x\x07.app", app({}));
    // A gigabyte with no blocks, a FIFO nobody writes, a directory.
    int fd = open((dir + "/huge.app").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 1 << 30), 0);
    close(fd);
    ASSERT_EQ(mkfifo((dir + "/fifo.app").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/dir.app").c_str(), 0755), 0);

    const std::string typed = "typed.app\n"
                              "Handle:Mo^[[2J\n"
                              "Real Name:a^Ib\n"
                              "Phone Number:^G555\n"
                              "User Ref #1:Ren\xC3\xA9\n"
                              "User Ref #2:\xC2\xA3" "5\n"
                              "User Ref #3:\xC2\xBD\n"
                              "BBS Name:one^Jtwo\n"
                              "BBS Number:^?\n"
                              "Skills:=1+1\n"
                              "Affils:\n";
    const std::string empty = "empty.app\nHandle:\nReal Name:\nPhone Number:\nUser Ref #1:\nUser Ref #2:\n"
                              "User Ref #3:\nBBS Name:\nBBS Number:\nSkills:\nAffils:\n";
    auto not_app = [](const std::string &file, const std::string &why) {
        return "velk_app: " + file + ": " + why + "; not an application\n";
    };
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
        int status;
    } cases[] = {
        {{"typed.app"}, typed, "", 0},
        {{"empty.app"}, empty, "", 0},
        {{"full.app"},
         "full.app\nHandle:" + std::string(80, 'x') + "\nReal Name:" + [] {
             std::string j;
             for (int i = 0; i < 40; i++)
                 j += "^J";
             return j;
         }() + "\nPhone Number:\nUser Ref #1:\nUser Ref #2:\nUser Ref #3:\nBBS Name:\nBBS Number:\nSkills:\nAffils:\n",
         "", 0},
        {{"lf.app"}, "", not_app("lf.app", "line 1: a line end without CR (LF alone)"), 1},
        {{"nine.app"}, "", not_app("nine.app", "line 10: the file ends after 9 of the ten lines"), 1},
        {{"label.app"}, "", not_app("label.app", "line 3: not the line \"Phone Number:\""), 1},
        {{"long.app"}, "", not_app("long.app", "line 1: longer than an answer can be (80 characters)"), 1},
        {{"nul.app"}, "", not_app("nul.app", "line 2: binary: a NUL byte at byte 23"), 1},
        {{"cr.app"}, "", not_app("cr.app", "line 1: a CR without LF"), 1},
        {{"no_end.app"}, "", not_app("no_end.app", "line 10: no CR LF at its end"), 1},
        {{"huge.app"}, "", "velk_app: huge.app: too big for an application (at most 1780 bytes)\n", 1},
        {{"fifo.app"}, "", "velk_app: fifo.app: a pipe, not a file\n", 1},
        {{"dir.app"}, "", "velk_app: dir.app: a directory, not a file\n", 1},
        {{"gone.app"}, "", "velk_app: gone.app: No such file or directory\n", 1},
        // A file's name is shown as visibly as its answers.
        {{"esc\x1b]0;x\x07.app"}, "esc^[]0;x^G.app" + empty.substr(9), "", 0},
        // The others still read around a file that is not one, in order.
        {{"typed.app", "lf.app", "dir.app", "empty.app"}, typed + "\n" + empty,
         not_app("lf.app", "line 1: a line end without CR (LF alone)") + "velk_app: dir.app: a directory, not a file\n",
         1},
        {{"--", "--csv"}, "", "velk_app: --csv: No such file or directory\n", 1},
        {{}, "", "Usage: velk_app --read [--csv] FILE...\n", 2},
        {{"--cvs", "typed.app"}, "", "velk_app: no option --cvs\nUsage: velk_app --read [--csv] FILE...\n", 2},
    };
    for (auto read : {read_in, read_by_program}) {
        for (const Case &c : cases) {
            std::string name = read == read_in ? "" : "velk_app ";
            for (const std::string &a : c.args)
                name += a + " ";
            SCOPED_TRACE(name);
            Outcome r = read(dir, c.args);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(raw_bytes(r.out, false), "");
            EXPECT_EQ(raw_bytes(r.err, false), "");
        }
    }
}

// A table of many: the header, a row a file with the name first, cells with
// a comma or a quote quoted, a cell a spreadsheet would run as a formula
// kept as text, CR LF line ends.
TEST(Reading, CsvRows)
{
    ScratchDir dir;
    write_file(dir + "/a.app", app({"Mo, \"the\" Great", "=HYPERLINK(\"x\")", "+1 555", "-5", "@SUM(A1)", "\x1b[2J",
                                    "caf\x82", "a=b", "", "\t"}));
    write_file(dir + "/=b.app", app({}));
    Outcome r = read_in(dir, {"--csv", "a.app", "=b.app"});
    EXPECT_EQ(r.out, "File,Handle,Real Name,Phone Number,User Ref #1,User Ref #2,User Ref #3,BBS Name,BBS Number,"
                     "Skills,Affils\r\n"
                     "a.app,\"Mo, \"\"the\"\" Great\",\"'=HYPERLINK(\"\"x\"\")\",'+1 555,'-5,'@SUM(A1),^[[2J,"
                     "caf\xC3\xA9,a=b,,^I\r\n"
                     "'=b.app,,,,,,,,,,\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A hundred applications of random bytes into one CSV: Python's csv module
// reads back exactly the fields shown, and nothing raw is in it.
TEST(Reading, CsvOfManyReadByPython)
{
    ScratchDir dir;
    std::mt19937 random(33);
    std::vector<std::string> args = {"--csv"};
    std::string want = "File";
    for (const program::FileLine &l : program::FILE_LINES)
        want += "\t" + std::string(l.label).substr(0, std::strlen(l.label) - 1);
    want += "\n";
    // The expected cell, by the rules stated: controls as ^X, DEL as ^?,
    // the rest code page 437; a formula's first character kept as text.
    auto shown = [](const std::string &cp437) {
        std::string s;
        for (unsigned char c : cp437) {
            char u[3];
            if (c < 32)
                s += std::string("^") + (char)(c + 64);
            else if (c == 127)
                s += "^?";
            else
                s.append(u, cp437::to_utf8(cp437::to_unicode(c), u));
        }
        return !s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@') ? "'" + s : s;
    };
    for (int f = 0; f < 100; f++) {
        std::vector<std::string> answers;
        std::string name = "app" + std::to_string(f) + ".APP";
        want += name;
        for (int i = 0; i < program::ANSWERS; i++) {
            std::string a;
            int len = (int)(random() % 81);
            while ((int)a.size() < len) {
                unsigned char c = (unsigned char)(random() % 256);
                // Bytes the program never stores; a quote, a comma and a
                // formula's first character often.
                if (c == 0 || c == 8 || c == 13)
                    continue;
                if (random() % 8 == 0)
                    c = "\",=+-@"[random() % 6];
                a += (char)c;
            }
            answers.push_back(a);
            want += "\t" + shown(a);
        }
        want += "\n";
        write_file(dir + "/" + name, app(answers));
        args.push_back(name);
    }
    Outcome r = read_in(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(raw_bytes(r.out, true), "");
    write_file(dir + "/all.csv", r.out);
    write_file(dir + "/want.txt", want);
    const char *check = "import csv, sys\n"
                        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                        "want = [l.split('\\t') for l in open(sys.argv[2], encoding='utf-8').read().splitlines()]\n"
                        "for i, (g, w) in enumerate(zip(rows, want)):\n"
                        "    if g != w: sys.exit('row %d: %r, not %r' % (i, g, w))\n"
                        "if len(rows) != len(want): sys.exit('%d rows, not %d' % (len(rows), len(want)))\n";
    Outcome py = testing_support::run({"python3", "-c", check, dir + "/all.csv", dir + "/want.txt"}, dir);
    EXPECT_EQ(py.status, 0) << py.err;
}

// Every byte an answer can hold, in every line, as text and as CSV: nothing
// raw on standard output.
TEST(Reading, NoRawControlByte)
{
    ScratchDir dir;
    std::vector<std::string> answers(program::ANSWERS);
    for (int c = 1; c < 256; c++)
        if (c != 8 && c != 13)
            answers[c % program::ANSWERS] += (char)c;
    for (std::string &a : answers)
        a.resize(std::min<size_t>(a.size(), program::ANSWER_MAX));
    write_file(dir + "/all.app", app(answers));
    for (bool csv : {false, true}) {
        Outcome r = read_in(dir, csv ? std::vector<std::string>{"--csv", "all.app"} : std::vector<std::string>{"all.app"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_GT(r.out.size(), 255u);
        EXPECT_EQ(raw_bytes(r.out, csv), "");
    }
}
