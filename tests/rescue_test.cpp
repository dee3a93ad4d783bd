// Rescue files: where they go by the environment, and that one never
// replaces another or lands where it cannot be whole.
#include "host/rescue_file.h"
#include "run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(Rescue, FolderFromTheEnvironment)
{
    struct Case {
        const char *data, *home; // nullptr: unset
        std::string want;
    } cases[] = {
        {"/d", "/h", "/d/velk"},
        {nullptr, "/h", "/h/.local/share/velk"},
        {"", "/h", "/h/.local/share/velk"},
        {"rel/dir", "/h", "/h/.local/share/velk"}, // a relative one is ignored
        {"/d", nullptr, "/d/velk"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.data ? c.data : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        c.data ? setenv("XDG_DATA_HOME", c.data, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(rescue_folder(), c.want);
    }
}

TEST(Rescue, NewFilesOnly)
{
    testing_support::ScratchDir dir;
    std::string folder = dir + "/share/velk";

    // Made with its parents, the user's alone; then numbered on.
    EXPECT_EQ(rescue_write(folder, "first\n"), folder + "/answers-1.txt");
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(rescue_write(folder, "second\n"), folder + "/answers-2.txt");
    testing_support::write_file(folder + "/answers-3.txt", "someone's\n");
    EXPECT_EQ(rescue_write(folder, "fourth\n"), folder + "/answers-4.txt");
    EXPECT_EQ(testing_support::read_file(folder + "/answers-1.txt"), "first\n");
    EXPECT_EQ(testing_support::read_file(folder + "/answers-3.txt"), "someone's\n");
    EXPECT_EQ(testing_support::read_file(folder + "/answers-4.txt"), "fourth\n");

    // No folder known, or a file stands where the folder would be.
    EXPECT_EQ(rescue_write("", "lost\n"), "");
    testing_support::write_file(dir + "/velk", "a file\n");
    EXPECT_EQ(rescue_write(dir + "/velk", "lost\n"), "");
    EXPECT_EQ(testing_support::read_file(dir + "/velk"), "a file\n");
}
