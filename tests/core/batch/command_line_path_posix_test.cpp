// Command-line paths made into the paths of a drop, with POSIX path syntax (the Windows forms are
// in path_syntax_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "batch/command_line_path.h"
#include "platform/path_syntax.h"

namespace zentavo {
namespace {

#ifndef _WIN32
// The Windows rules are in path_syntax_test.cpp.
struct PathCase {
    // Used as the test name suffix, so each name must be a valid identifier and unique in the
    // list.
    const char* name;
    const char* path;
    // The working folder that a relative path is resolved against; for absolute paths it is
    // ignored.
    const char* cwd;
    // The expected result: absolute, with no "." or ".." parts, no doubled slashes and no trailing
    // slash except for the root itself.
    const char* dropped;
};

class PathAsDroppedTest : public ::testing::TestWithParam<PathCase> {};

// Each case compares the whole string exactly, so even a leftover trailing slash fails it.
TEST_P(PathAsDroppedTest, IsAbsoluteAndLexicallyNormal) {
    EXPECT_EQ(PathAsDropped(GetParam().path, GetParam().cwd), GetParam().dropped);
}

// Worked example: "../../a" from "/S" goes up to "/", the second ".." stays at the root, and "a"
// then gives "/a".
INSTANTIATE_TEST_SUITE_P(
    Paths, PathAsDroppedTest,
    ::testing::Values(PathCase{"Relative", "W", "/S", "/S/W"},
                      PathCase{"RelativeWithTrailingSlashes", "W/A//", "/S", "/S/W/A"},
                      PathCase{"AbsoluteKept", "/T/x.jpg", "/S", "/T/x.jpg"},
                      PathCase{"AbsoluteTrailingSlash", "/T/", "/S", "/T"},
                      PathCase{"RootStaysRoot", "///", "/S", "/"},
                      PathCase{"RelativeInRoot", "tmp", "/", "/tmp"},
                      PathCase{"DotIsTheFolderItself", ".", "/S/Wedding", "/S/Wedding"},
                      PathCase{"DotDotIsTheParent", "..", "/S/Wedding", "/S"},
                      PathCase{"DotsResolved", "./a/../b/.", "/S", "/S/b"},
                      PathCase{"DotDotStopsAtTheRoot", "/../../a/..", "/S", "/"},
                      PathCase{"DotDotOfTheRootIsTheRoot", "/..", "/S", "/"},
                      PathCase{"DotDotAboveTheRootThenAName", "../../a", "/S", "/a"},
                      PathCase{"DotDotNamesKept", "..a/b..", "/S", "/S/..a/b.."},
                      PathCase{"DoubledSlashesFolded", "a//b", "//S", "/S/a/b"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// The folder comes from the process itself, so the test checks only that the call succeeds and
// that the result is nonempty and absolute.
TEST(CurrentFolderTest, IsTheAbsoluteWorkingFolder) {
    std::string cwd;
    ASSERT_TRUE(CurrentFolder(&cwd).ok());
    ASSERT_FALSE(cwd.empty());
    EXPECT_TRUE(IsAbsolutePath(cwd)) << cwd;
}

}  // namespace
}  // namespace zentavo
