// The line that says where the saved file went: the whole path of the
// folder the run saved in, whatever that folder is.
#include "host/ending.h"
#include "host/start.h"
#include "run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What ending::saved puts on standard error, run in folder.
std::string saved_line(const std::string &folder)
{
    testing_support::ScratchDir out;
    std::string path = out + "/stderr";
    int was = dup(2), to = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int cwd = open(".", O_RDONLY | O_DIRECTORY);
    if (was < 0 || to < 0 || cwd < 0 || chdir(folder.c_str()) != 0)
        return "cannot run in " + folder;
    dup2(to, 2);
    close(to);
    ending::saved("VELK.APP");
    dup2(was, 2);
    close(was);
    if (fchdir(cwd) != 0)
        ADD_FAILURE() << "cannot go back";
    close(cwd);
    return testing_support::read_file(path);
}

} // namespace

TEST(Ending, SavedLineNamesTheWholePath)
{
    host::start(0, nullptr);
    testing_support::ScratchDir dir;
    const struct {
        std::string folder, line;
    } cases[] = {
        {"/", "Saved /VELK.APP\n"},
        {dir.path(), "Saved " + dir + "/VELK.APP\n"},
        {dir + "/./", "Saved " + dir + "/VELK.APP\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(saved_line(c.folder), c.line);
    }
}
