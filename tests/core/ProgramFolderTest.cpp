#include "core/ProgramFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace core;
using testing_support::TempFolder;

namespace {

// Sets an environment variable for the life of a test.
class EnvScope {
public:
    EnvScope(const char* name, const std::string& value) : m_name(name) {
        if (const char* v = std::getenv(name)) m_before = v;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvScope() {
        if (m_before)
            ::setenv(m_name, m_before->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_before;
};

} // namespace

// Which folders count as the program's own. (Folders the user may not write are tried with the
// real programs run by another user: tests/cli/FolderRuleTest.cpp.)
TEST(ProgramFolder, TheRuleForEachLayout) {
    TempFolder dir;
    EnvScope xdg("XDG_DATA_HOME", dir.file("xdg"));
    dir.write("portable/initlink.mdb", "template");
    dir.write("root/usr/share/korvane/initlink.mdb", "template");
    std::filesystem::create_directories(dir.file("root/usr/lib/korvane"));
    std::filesystem::create_directories(dir.file("bare"));
    const struct {
        std::string exe;
        std::string folder;
        bool portable;
    } cases[] = {
        {dir.file("portable/"), dir.file("portable/"), true},
        {dir.file("portable"), dir.file("portable/"), true}, // the trailing "/" is added
        {dir.file("bare/"), dir.file("bare/"), true},        // a writable folder without a template too
        {dir.file("root/usr/lib/korvane/"), dir.file("xdg/korvane/"), false},
        // A folder deleted under a running worker stays its folder, so nothing lands elsewhere.
        {dir.file("gone/"), dir.file("gone/"), true},
    };
    for (const auto& c : cases) {
        const ProgramFolderChoice choice = chooseProgramFolder(c.exe);
        EXPECT_EQ(choice.folder, c.folder) << c.exe;
        EXPECT_EQ(choice.portable, c.portable) << c.exe;
    }
}
