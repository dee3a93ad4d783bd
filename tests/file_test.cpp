// The application file as the program leaves it, byte for byte, and the runs
// that end in a failure message instead: start-up with a damaged driver or
// font image, a file that cannot be created, a file that cannot be written.
#include "host/rescue_file.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Result = testing_support::Run;
using testing_support::read_file;
using testing_support::run;
using testing_support::slurp;
using testing_support::run_headless;
using testing_support::ScratchDir;
using testing_support::write_file;

namespace {

// Answers in the order the questions are asked.
using Answers = std::array<std::string, 10>;

// The file's lines: label and the question whose answer follows it.
struct Line {
    const char *label;
    int question;
};
const Line file_lines[10] = {
    {"Handle:", 0},      {"Real Name:", 1},  {"Phone Number:", 5}, {"User Ref #1:", 2},
    {"User Ref #2:", 3}, {"User Ref #3:", 4}, {"BBS Name:", 6},     {"BBS Number:", 7},
    {"Skills:", 8},      {"Affils:", 9},
};

// Keys for the ten questions, each answer ended by Enter, then the closing key.
std::string script_for(const Answers &typed)
{
    std::string s;
    char line[32];
    for (const std::string &answer : typed) {
        for (unsigned char c : answer) {
            std::snprintf(line, sizeof line, "key 0x%02X\n", c);
            s += line;
        }
        s += "key 0x1C0D\n";
    }
    return s + "key 0x3920\n";
}

// A DOS text file: every LF, the line ends' and those inside answers, is CR LF.
std::string file_bytes(const Answers &stored)
{
    std::string f;
    for (const Line &l : file_lines) {
        f += l.label;
        for (char c : stored[l.question]) {
            if (c == '\n')
                f += '\r';
            f += c;
        }
        f += "\r\n";
    }
    return f;
}

// What the console shows of a byte of an answer.
std::string shown(unsigned char c)
{
    static const std::map<unsigned char, std::string> cp437 = {
        {0x82, "\u00E9"}, {0x9B, "\u00A2"}, {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
        {0xFF, "\u00A0"},
    };
    if (c < 32)
        return std::string("^") + (char)('@' + c);
    if (c == 127)
        return "^?";
    if (c < 128)
        return std::string(1, (char)c);
    auto it = cp437.find(c);
    if (it == cp437.end()) {
        ADD_FAILURE() << "no expectation for byte " << (int)c;
        return "?";
    }
    return it->second;
}

// The failure message, a line end, then the file's ten lines as the console shows them.
std::string recovered(const std::string &message, const Answers &stored)
{
    std::string s = message + "\n";
    for (const Line &l : file_lines) {
        s += l.label;
        for (unsigned char c : stored[l.question])
            s += shown(c);
        s += "\n";
    }
    return s;
}

const std::string file_name = "VELK.APP";

// Equal bytes; where they differ, a line that says where rather than both
// files whole.
testing::AssertionResult same_bytes(const std::string &got, const std::string &want)
{
    if (got == want)
        return testing::AssertionSuccess();
    if (got.size() + want.size() < 1000)
        return testing::AssertionFailure() << "got \"" << got << "\", want \"" << want << "\"";
    size_t at = std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin()).first -
                got.begin();
    return testing::AssertionFailure() << got.size() << " bytes, want " << want.size() << "; first difference at "
                                       << at;
}

// ---------------------------------------------------------------------------
// Records against the file's bytes.

struct RecordCase {
    const char *name;
    Answers typed;
    Answers stored;
};

void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.name; }

RecordCase same(const char *name, const Answers &a) { return {name, a, a}; }

std::vector<RecordCase> record_cases()
{
    std::string eighty;
    for (int i = 0; i < 80; i++)
        eighty += (char)('0' + i % 10);
    Answers over{eighty + "Z", "", "", "", "", "", "", "", "", eighty + "\x82"};
    Answers over_stored{eighty, "", "", "", "", "", "", "", "", eighty};
    return {
        same("all_empty", {}),
        same("example", {"Ax", "Bo Ek"}),
        same("eighty_characters", {eighty, "", "", "", "", "", "", eighty, "", eighty}),
        {"eighty_first_key_ignored", over, over_stored},
        same("codes_above_127", {"\x82t\xDB", "\x9B\xC9\xE1\xFF", "", "", "", "", "", "", "", "\x80\xFE"}),
        same("tab_esc_and_control_codes", {"a\tb", "\x1B", "", "\x03\x7F\x01", "", "", "", "", "\x1A\x1F", ""}),
        same("lf_inside_fields", {"x\ny", "", "", "", "", "\n", "", "", "\n\n", "end\n"}),
        same("file_line_order", {"h1", "r2", "u3a", "u4b", "u5c", "v6", "bn7", "bnum8", "sk9", "af10"}),
    };
}

class Record : public testing::TestWithParam<RecordCase> {};

TEST_P(Record, FileHoldsTheAnswersInFileOrder)
{
    const RecordCase &c = GetParam();
    ScratchDir dir;
    Result r = run_headless(script_for(c.typed), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Where the file went, its whole path.
    EXPECT_EQ(r.err, "Saved " + dir + "/" + file_name + "\n");
    std::string got = read_file(dir + "/" + file_name);
    EXPECT_EQ(got, file_bytes(c.stored));
}

INSTANTIATE_TEST_SUITE_P(File, Record, testing::ValuesIn(record_cases()),
                         [](const testing::TestParamInfo<RecordCase> &i) { return std::string(i.param.name); });

TEST(File, LongerExistingFileIsReplaced)
{
    ScratchDir dir;
    write_file(dir + "/" + file_name, std::string(5000, 'Z') + "\r\n");
    Answers a{"Ax", "Bo Ek"};
    Result r = run_headless(script_for(a), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir + "/" + file_name), file_bytes(a));
}

// A new file gets 0666 less the umask; a replaced one keeps its own mode,
// whatever the umask.
TEST(File, ModeOfANewFileAndOfAReplacedOne)
{
    const struct {
        mode_t umask, old, mode; // old: VELK.APP's mode before the run, 0 for none
    } cases[] = {{022, 0, 0644}, {077, 0, 0600}, {027, 0, 0640}, {0, 0, 0666}, {022, 0600, 0600}, {077, 0664, 0664}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask << ", old file " << c.old);
        ScratchDir dir;
        std::string path = dir + "/" + file_name;
        if (c.old) {
            write_file(path, "Handle:earlier\r\n");
            ASSERT_EQ(chmod(path.c_str(), c.old), 0);
        }
        mode_t old = umask(c.umask);  // inherited by the program
        Result r = run_headless(script_for({}), dir);
        umask(old);
        struct stat st;
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(read_file(path), file_bytes({}));
    }
}

// A read-only VELK.APP stops only a user the system stops: root may write
// any file, so run as root the program replaces it, and the new file keeps
// the old one's mode. (As another user it is failure 4, CannotCreate.)
TEST(File, ReadOnlyIsReplacedByRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ScratchDir dir;
    const std::string path = dir + "/" + file_name;
    write_file(path, "Handle:earlier\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    Answers a{"Ax"};
    Result r = run_headless(script_for(a), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Saved " + path + "\n");
    EXPECT_EQ(read_file(path), file_bytes(a));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// ---------------------------------------------------------------------------
// Files that cannot be created or written: the message, then the answers.

// Typed answers with everything the console copy must show safely; 0x1F
// beside 0x20 is the edge of what it escapes.
const Answers awkward{"Ax", "Bo Ek", "a\tb", "\x1B[2J", "", "x\ny", "\x82\xDB", "\x7F\x03", "\x1F \x1F", "\xFF"};

// A program run the support helper cannot make: under the unprivileged user
// when we are root. Its files live in a directory of their own that
// everybody can read, its working directory beside them.
struct Sandbox {
    ScratchDir base;
    std::string work, data;
    uid_t uid = geteuid();
    gid_t gid = getegid();

    Sandbox()
    {
        chmod(base.path().c_str(), 0755);
        work = base + "/work";
        fs::create_directory(work);
        if (geteuid() == 0) {
            uid = gid = 65534;  // nobody, nogroup
            if (chown(work.c_str(), uid, gid) != 0)
                ADD_FAILURE() << "chown: " << std::strerror(errno);
        }
        // Rescue files go to a data folder of its own.
        data = base + "/data";
        fs::create_directory(data);
        own(data);
        // The program where its new user can surely reach it.
        fs::copy_file(VELK_HEADLESS, base + "/velk_app_headless");
        chmod((base + "/velk_app_headless").c_str(), 0755);
    }
    ~Sandbox()
    {
        chmod(work.c_str(), 0755);
    }

    // Makes path, a folder or a link, the program's user's.
    void own(const std::string &path)
    {
        if (lchown(path.c_str(), uid, gid) != 0)
            ADD_FAILURE() << path << ": " << std::strerror(errno);
    }

    // A file in a folder of the user's own beside the working directory,
    // both the program's user's; its path.
    std::string own_elsewhere(const std::string &name, const std::string &bytes)
    {
        std::string mine = base + "/mine";
        fs::create_directory(mine);
        own(mine);
        write_file(mine + "/" + name, bytes);
        own(mine + "/" + name);
        return mine + "/" + name;
    }

    // A file in the working directory owned by the program's user.
    void own_file(const std::string &name, const std::string &bytes, mode_t mode)
    {
        std::string p = work + "/" + name;
        write_file(p, bytes);
        if (chown(p.c_str(), uid, gid) != 0 || chmod(p.c_str(), mode) != 0)
            ADD_FAILURE() << p << ": " << std::strerror(errno);
    }

    // EXEC_FAILED: spawn's status when neither program could be executed.
    enum { DROP_FAILED = 125, STILL_WRITABLE = 124, EXEC_FAILED = 127 };

    // Runs the headless program with the script as the sandbox's user, which
    // must then find unwritable (if not null) not writable; sends it sig (if
    // not 0) once the script holds at ./.held.
    Result run(const std::string &script, const char *unwritable, int sig = 0)
    {
        std::string sp = base + "/script";
        write_file(sp, script);
        chmod(sp.c_str(), 0644);
        testing_support::Pipe out, err;
        auto setup = [&] {
            int in = open("/dev/null", O_RDONLY);
            if (in < 0 || chdir(work.c_str()) != 0)
                _exit(126);
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            dup2(in, 0);
            dup2(out.write, 1);
            dup2(err.write, 2);
            if (geteuid() == 0) {
                if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || geteuid() != uid)
                    _exit(DROP_FAILED);
            }
            if (unwritable && access(unwritable, W_OK) == 0)
                _exit(STILL_WRITABLE);
        };
        // The copy, or the built program where the scratch area forbids
        // execution.
        int pid = testing_support::spawn(setup, {{base + "/velk_app_headless", sp}, {VELK_HEADLESS, sp}});
        out.close_write();
        err.close_write();
        if (sig && testing_support::eventually([&] { return fs::exists(work + "/.held"); }, std::chrono::seconds(10)))
            kill(pid, sig);
        // The output is small enough for the pipes to hold it all.
        Result r;
        r.status = testing_support::wait_child(pid);
        r.out = out.drain();
        r.err = err.drain();
        return r;
    }
};

// Skips only where no unprivileged run is possible; any other failure to set
// up the run is a failure.
#define SKIP_IF_NOT_DROPPED(r)                                                  \
    do {                                                                        \
        if ((r).status == Sandbox::DROP_FAILED)                                 \
            GTEST_SKIP() << "cannot run as an unprivileged user here";          \
        ASSERT_NE((r).status, (int)Sandbox::STILL_WRITABLE) << "still writable"; \
        ASSERT_NE((r).status, (int)Sandbox::EXEC_FAILED) << "cannot run it";    \
    } while (0)

// Where an unprivileged user may not write (root may write anything): a
// read-only VELK.APP (not replaced either), a directory it may not write in;
// a directory that takes no new file around a VELK.APP it may write, which
// is written in place once the old bytes are kept in the rescue folder; and
// the same user where it may, which shows the sandbox itself breaks nothing. (A directory of that
// name, a full device and a file-size limit are rows of NothingLost.Table.)
TEST(CannotCreate, Unprivileged)
{
    const std::string old = "Handle:earlier\r\n", too_large(KEPT_OLD_MAX + 1, 'Z');
    struct Case {
        const char *name;
        std::function<void(Sandbox &)> set_up;
        const char *unwritable;
        int status;
        std::string out, err;
        std::optional<std::string> app; // VELK.APP afterwards, if there is one
        std::string kept_old{};         // the rescue folder's copy of the old bytes
    } cases[] = {
        {"read-only file", [&](Sandbox &b) { b.own_file(file_name, old, 0444); }, file_name.c_str(), 1,
         recovered("Cannot create 'VELK.APP'", awkward), "VELK.APP: Permission denied\n", old},
        {"unwritable directory", [](Sandbox &b) { chmod(b.work.c_str(), 0555); }, ".", 1,
         recovered("Cannot create 'VELK.APP'", awkward), "VELK.APP: Permission denied\n", std::nullopt},
        {"read-only directory, writable file",
         [&](Sandbox &b) {
             b.own_file(file_name, old, 0644);
             chmod(b.work.c_str(), 0555);
         },
         ".", 0, "", "in place", file_bytes(awkward), old},
        // Too large to be kept: not written in place either.
        {"read-only directory, writable file too large to keep",
         [&](Sandbox &b) {
             b.own_file(file_name, too_large, 0644);
             chmod(b.work.c_str(), 0555);
         },
         ".", 1, recovered("Cannot create 'VELK.APP'", awkward), "VELK.APP: Permission denied\n", too_large},
        {"control run", [](Sandbox &) {}, nullptr, 0, "", "saved", file_bytes(awkward)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        c.set_up(box);
        Result r = box.run(script_for(awkward), c.unwritable);
        SKIP_IF_NOT_DROPPED(r);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        std::string path = box.work + "/" + file_name;
        std::string kept = box.data + "/velk/old-VELK-1.APP";
        std::string saved = "Saved " + path + "\n";
        std::string in_place =
            "VELK.APP is written in place, as its folder takes no new file; the old one is kept in " + kept + "\n";
        EXPECT_EQ(r.err, c.err == "saved" ? saved : c.err == "in place" ? in_place + saved : c.err);
        EXPECT_EQ(fs::exists(path), c.app.has_value());
        if (c.app) {
            EXPECT_TRUE(same_bytes(read_file(path), *c.app));
        }
        EXPECT_EQ(fs::exists(kept), !c.kept_old.empty());
        if (!c.kept_old.empty()) {
            EXPECT_TRUE(same_bytes(read_file(kept), c.kept_old));
            struct stat st;
            ASSERT_EQ(stat(kept.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
    }
}

// Ended before the save with a rescue folder the user may not write in:
// stderr says why and has the answers, as does stdout, no terminal here.
TEST(CannotCreate, RescueFolderUnwritable)
{
    Sandbox box;
    if (box.uid == geteuid())
        GTEST_SKIP() << "needs root to run as another user";
    ASSERT_EQ(chown(box.data.c_str(), 0, 0), 0);
    chmod(box.data.c_str(), 0755);
    const Answers part{"Ax", "Bo"};
    std::string script = script_for(part);
    script = script.substr(0, script.rfind("key 0x1C0D\n")) + "hold .held\n";
    Result r = box.run(script, nullptr, SIGTERM);
    SKIP_IF_NOT_DROPPED(r);
    EXPECT_EQ(r.status, 1);
    std::string lines = recovered("", part).substr(1);
    EXPECT_EQ(r.err, "The answers could not be kept in a file: " + box.data + "/velk: Permission denied\n" + lines);
    EXPECT_EQ(r.out, lines);
    EXPECT_FALSE(fs::exists(box.data + "/velk"));
}

// VELK.APP a link, followed where the kernel's protected-symlink rule
// follows one: refused (failure 4, the file it names untouched) only in a
// folder both sticky and writable by anyone, when made by a user who is
// neither the one running nor the folder's owner. Followed, it stays a link
// to the new file.
TEST(Links, PlantedRefusedOwnFollowed)
{
    enum Maker { USER, FOLDER_OWNER, THIRD };
    const struct {
        const char *name;
        mode_t folder; // the folder's mode; root owns it
        Maker made_by;
        bool followed;
    } cases[] = {
        {"a link another user planted in a shared sticky folder", 01777, THIRD, false},
        {"the user's own link there", 01777, USER, true},
        {"the folder owner's link there", 01777, FOLDER_OWNER, true},
        {"another user's link in a folder only sticky", 01755, THIRD, true},
        {"another user's link in a folder only writable by anyone", 0777, THIRD, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        if (box.uid == geteuid())
            GTEST_SKIP() << "needs root to plant a link as another user";
        // The folder is root's; the file named is the user's, in a folder
        // of the user's.
        ASSERT_EQ(chown(box.work.c_str(), 0, 0), 0);
        chmod(box.work.c_str(), c.folder);
        const std::string before = "Handle:the user's own\r\n";
        std::string named = box.own_elsewhere("app.txt", before);
        std::string link = box.work + "/" + file_name;
        fs::create_symlink(named, link);
        // A third user is daemon, neither the follower nor the folder's owner.
        if (c.made_by == USER)
            box.own(link);
        else
            ASSERT_EQ(lchown(link.c_str(), c.made_by == THIRD ? 1 : 0, c.made_by == THIRD ? 1 : 0), 0);
        Result r = box.run(script_for(awkward), nullptr);
        SKIP_IF_NOT_DROPPED(r);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), named);
        if (c.followed) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "Saved " + link + "\n");
            EXPECT_EQ(read_file(named), file_bytes(awkward));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, recovered("Cannot create 'VELK.APP'", awkward));
            EXPECT_EQ(r.err, "VELK.APP: Permission denied\n");
            EXPECT_EQ(read_file(named), before);
        }
    }
}

// The same rules at every hop of a chain of links, and for what the chain
// ends in: VELK.APP the user's own link to a name in a shared sticky folder
// (root's) that another user made a link to the user's file, or put a FIFO
// or a device at, is refused as a first hop would be; the user's own link
// there is followed, every link staying a link, and a FIFO outside such a
// folder is written in place.
TEST(Links, EveryHopOfAChain)
{
    enum End { LINK, FIFO, DEVICE };
    const struct {
        const char *name;
        End end;
        mode_t folder; // the shared folder's mode
        bool third;    // made by a third user, else by the user
        bool followed;
    } cases[] = {
        {"another user's link as the second hop", LINK, 01777, true, false},
        {"the user's own link as the second hop", LINK, 01777, false, true},
        {"another user's link there in a folder only sticky", LINK, 01755, true, true},
        {"another user's FIFO at the end", FIFO, 01777, true, false},
        {"another user's device at the end", DEVICE, 01777, true, false},
        {"another user's FIFO in a folder only sticky", FIFO, 01755, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        if (box.uid == geteuid())
            GTEST_SKIP() << "needs root to plant a file as another user";
        std::string shared = box.base + "/shared";
        fs::create_directory(shared);
        chmod(shared.c_str(), c.folder);
        const std::string before = "Handle:the user's own\r\n";
        std::string important = box.own_elsewhere("important.txt", before);
        std::string link = box.work + "/" + file_name, planted = shared + "/app";
        fs::create_symlink(planted, link);
        box.own(link);
        int fifo = -1;
        if (c.end == LINK) {
            fs::create_symlink(important, planted);
        } else if (c.end == FIFO) {
            ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
            // Read by nobody but this test, which holds it open.
            fifo = open(planted.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(fifo, 0);
        } else if (mknod(planted.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            GTEST_SKIP() << "no device may be made here: " << std::strerror(errno);
        }
        uid_t maker = c.third ? 1 : box.uid;
        ASSERT_EQ(lchown(planted.c_str(), maker, maker), 0);
        if (c.end != LINK)
            chmod(planted.c_str(), 0666);
        Result r = box.run(script_for(awkward), nullptr);
        SKIP_IF_NOT_DROPPED(r);
        std::string got_by_fifo;
        if (fifo >= 0) {
            got_by_fifo = slurp(fifo);
            close(fifo);
        }
        EXPECT_EQ(fs::read_symlink(link), planted);
        EXPECT_EQ(fs::symlink_status(planted).type(), c.end == LINK   ? fs::file_type::symlink
                                                      : c.end == FIFO ? fs::file_type::fifo
                                                                      : fs::file_type::character);
        if (c.followed) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "Saved " + link + "\n");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, recovered("Cannot create 'VELK.APP'", awkward));
            EXPECT_EQ(r.err, "VELK.APP: Permission denied\n");
        }
        EXPECT_EQ(read_file(important), c.followed && c.end == LINK ? file_bytes(awkward) : before);
        EXPECT_EQ(got_by_fifo, c.followed && c.end == FIFO ? file_bytes(awkward) : "");
    }
}

// A chain of links (relative, through a folder) to a name that is not there
// yet, or to a file: the file at its end is written, and every link stays.
TEST(Links, AChainToNothingYetStaysLinks)
{
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "to a file" : "to nothing yet");
        ScratchDir dir;
        fs::create_directory(dir + "/sub");
        fs::create_symlink("l2", dir + "/" + file_name);
        fs::create_symlink("sub/l3", dir + "/l2");
        fs::create_symlink("../end.txt", dir + "/sub/l3");
        if (exists)
            write_file(dir + "/end.txt", "Handle:before\r\n");
        Result r = run_headless(script_for(awkward), dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "Saved " + dir + "/" + file_name + "\n");
        EXPECT_EQ(fs::read_symlink(dir + "/" + file_name), "l2");
        EXPECT_EQ(fs::read_symlink(dir + "/l2"), "sub/l3");
        EXPECT_EQ(fs::read_symlink(dir + "/sub/l3"), "../end.txt");
        EXPECT_EQ(read_file(dir + "/end.txt"), file_bytes(awkward));
    }
}

// ---------------------------------------------------------------------------
// Start-up with a damaged image, once for each message (font_test refuses
// every kind of damage in-process): the message, no line end, nothing written.

struct ImageCase {
    const char *name;
    const char *program;
    const char *out;
};

const ImageCase image_cases[] = {
    {"driver_damaged", VELK_APP_DAMAGED_DRIVER, "Error initializing BGI driver"},
    {"font_damaged", VELK_APP_DAMAGED_FONT, "Error initializing BGI font"},
};

void PrintTo(const ImageCase &c, std::ostream *os) { *os << c.name; }

class Image : public testing::TestWithParam<ImageCase> {};

TEST_P(Image, StartUp)
{
    const ImageCase &c = GetParam();
    ScratchDir dir;
    write_file(dir + "/.script", script_for({"Ax"}));
    Result r = run({c.program, dir + "/.script"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(dir + "/" + file_name));
}

INSTANTIATE_TEST_SUITE_P(Failure, Image, testing::ValuesIn(image_cases),
                         [](const testing::TestParamInfo<ImageCase> &i) { return std::string(i.param.name); });

} // namespace
