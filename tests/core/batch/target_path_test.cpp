// The base folder and where each listed path goes.
#include <gtest/gtest.h>

#include <string>

#include "batch/target_path.h"

namespace zentavo {
namespace {

// Everything from the last slash on is dropped. "/a/b/" keeps "/a/b" because its last slash is the
// trailing one. A path with no slash comes back as it is.
TEST(BaseFolderOfTest, CutsAtTheLastSlash) {
    EXPECT_EQ(BaseFolderOf("/Studio/2017/Wedding"), "/Studio/2017");
    EXPECT_EQ(BaseFolderOf("/x.jpg"), "");
    EXPECT_EQ(BaseFolderOf("/"), "");
    EXPECT_EQ(BaseFolderOf("/a/b/"), "/a/b");
    EXPECT_EQ(BaseFolderOf("relative"), "relative");
}

struct MapCase {
    const char* name;
    const char* base;
    const char* dropped;  // the dropped item the path was found through
    const char* path;     // the listed path
    const char* target;   // expected target, with the output root base + "/1000"
    Failure failure;
};

class TargetOfTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(TargetOfTest, ReplacesThePrefixOfTheDroppedItem) {
    const MapCase& c = GetParam();
    // Every expected target starts with this root, base + "/1000".
    const std::string root = std::string(c.base) + "/1000";
    std::string target;
    // ReplacedPrefixLength gives how many leading characters of the path are swapped for the root.
    // For FolderBelowBase the 7 characters of "/S/2017" become "/S/2017/1000".
    const Status status = TargetOf(root, {c.path, ReplacedPrefixLength(c.dropped, c.base)}, &target);
    EXPECT_EQ(status.failure, c.failure);
    if (c.failure == Failure::None) {
        EXPECT_EQ(target, c.target);
    }
}

// A dropped item outside the base keeps only its own last name under the root: "/x/Other" becomes
// "Other". "/a/bc" is outside "/a/b", because a prefix only counts up to a slash. A ".." that
// climbs above the root is refused, while ".." inside a name is kept.
INSTANTIATE_TEST_SUITE_P(
    Paths, TargetOfTest,
    ::testing::Values(
        MapCase{"FolderBelowBase", "/S/2017", "/S/2017/Wedding", "/S/2017/Wedding/Album/b.jpeg",
                "/S/2017/1000/Wedding/Album/b.jpeg", Failure::None},
        MapCase{"DroppedFolderItself", "/S/2017", "/S/2017/Wedding", "/S/2017/Wedding",
                "/S/2017/1000/Wedding", Failure::None},
        MapCase{"FileOfTheBaseFolder", "/Shots", "/Shots/x.jpg", "/Shots/x.jpg", "/Shots/1000/x.jpg",
                Failure::None},
        MapCase{"ForeignFolderGoesBesideTheOthers", "/a/b", "/x/Other", "/x/Other/sub/c.jpg",
                "/a/b/1000/Other/sub/c.jpg", Failure::None},
        MapCase{"ForeignFile", "/a/b", "/x/y/z.jpg", "/x/y/z.jpg", "/a/b/1000/z.jpg", Failure::None},
        MapCase{"PrefixWithoutSlashIsForeign", "/a/b", "/a/bc/d.jpg", "/a/bc/d.jpg", "/a/b/1000/d.jpg",
                Failure::None},
        MapCase{"DroppedRoot", "", "/", "//bin/x.jpg", "/1000//bin/x.jpg", Failure::None},
        MapCase{"DroppedRootItself", "", "/", "/", "/1000/", Failure::None},
        MapCase{"DotDotEscapes", "/a/b", "/a/b/..", "/a/b/../x.jpg", "", Failure::OutsideOutputRoot},
        MapCase{"DotDotInside", "/a/b", "/a/b/W", "/a/b/W/../../x.jpg", "", Failure::OutsideOutputRoot},
        MapCase{"DotDotPartOfAName", "/a/b", "/a/b/W..", "/a/b/W../..x.jpg", "/a/b/1000/W../..x.jpg",
                Failure::None}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentavo
