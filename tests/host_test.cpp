// The template host (platform/host/template.cpp) built into a program with
// the headless display: a scripted session saves, a failed save says so,
// and --help and --version are answered by every program built, not by the
// files of one display.
#include <gtest/gtest.h>

#include "replay_kit.h"
#include "run.h"

#include <filesystem>
#include <sys/stat.h>

using namespace replay;

namespace {

// One answer per question, in the order they are asked. The same list is typed in and builds the
// expected file and console text, so an edit here changes both sides together.
const std::vector<std::string> ANSWERS = {"Morvane", "Ada", "1", "2", "3", "555-0142", "Umbra", "555-0199", "C", "VeLK"};

Script ten_answers()
{
    Script s;
    for (const std::string &a : ANSWERS)
        s.type(a).key(ENTER);
    // The ten Enters above each end an answer; this eleventh is the key the closing screen waits
    // for.
    return s.key(ENTER);
}

testing_support::Run run_template(const Script &s, const std::string &dir)
{
    // The script must be on disk before the program starts, since the program gets only its path.
    testing_support::write_file(dir + "/.script", s.text);
    return testing_support::run({VELK_TEMPLATE, dir + "/.script"}, dir);
}

} // namespace

TEST(TemplateHost, ScriptedSessionSaves)
{
    testing_support::ScratchDir dir;
    testing_support::Run r = run_template(ten_answers(), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Saved VELK.APP\n");
    EXPECT_EQ(testing_support::read_file(dir + "/VELK.APP"), app_file(ANSWERS));
}

TEST(TemplateHost, FailedSaveGivesTheAnswers)
{
    testing_support::ScratchDir dir;
    // A directory already holding the output's name makes creating the file fail, even for root,
    // whom permission bits would not stop.
    ASSERT_EQ(mkdir((dir + "/VELK.APP").c_str(), 0755), 0);
    testing_support::Run r = run_template(ten_answers(), dir);
    EXPECT_EQ(r.status, 1);
    // The answers go to standard output, the system's reason to standard error.
    EXPECT_EQ(r.out, "Cannot create 'VELK.APP'\n" + console_lines(ANSWERS));
    EXPECT_EQ(r.err, "VELK.APP: Is a directory\n");
}

TEST(CommandLine, EveryProgramAnswers)
{
    struct Case {
        const char *program, *arg;
        std::string starts;
    } cases[] = {
        {VELK_TEMPLATE, "--version", "velk_app 1.0.0\n"},
        {VELK_TEMPLATE, "--help", "Usage: velk_app [-h | --help | --version]\n"},
        {VELK_HEADLESS, "--version", "velk_app 1.0.0\n"},
        {VELK_HEADLESS, "--help", "Usage: velk_app [-h | --help | --version]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arg);
        testing_support::ScratchDir dir;
        testing_support::Run r = testing_support::run({c.program, c.arg}, dir);
        EXPECT_EQ(r.status, 0);
        // Only the opening is compared, so later help text may change; output shorter than that
        // gives a mismatch, as substr(0, n) stops at the end.
        EXPECT_EQ(r.out.substr(0, c.starts.size()), c.starts);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(std::filesystem::exists(dir + "/VELK.APP"));
    }
}
