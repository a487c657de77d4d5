// The JPEG name test and the folder walk: order, links, unreadable folders (on the fake file
// system; the real disk's links are in scan_posix_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>
#include <string>
#include <vector>

#include "support/fake_file_system.h"
#include "support/temp_dir.h"
#include "platform/file_system.h"
#include "jpeg/jpeg_name.h"
#include "batch/scan.h"

namespace zentavo {
namespace {

using test::FakeFileSystem;

// The list with "/" for separators: expected paths are written once for both platforms.
std::vector<std::string> ToVector(const PathList& list) { return test::Slashed(std::vector<std::string>(list.begin(), list.end())); }

struct NameCase {
    const char* name;
    const char* path;
    bool jpeg;
};

class JpegNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(JpegNameTest, DecidesOnTheTextAfterTheLastDotOfTheWholePath) {
    EXPECT_EQ(IsJpegName(GetParam().path), GetParam().jpeg) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Names, JpegNameTest,
    ::testing::Values(NameCase{"LowerJpg", "/p/x.jpg", true}, NameCase{"UpperJpg", "/p/X.JPG", true},
                      NameCase{"MixedJpeg", "/p/x.Jpeg", true}, NameCase{"UpperJpeg", "/p/x.JPEG", true},
                      NameCase{"DotJpgAlone", "/p/.jpg", true}, NameCase{"Jpe", "/p/x.jpe", false},
                      NameCase{"Jfif", "/p/x.jfif", false}, NameCase{"Backup", "/p/x.jpg.bak", false},
                      NameCase{"TrailingDot", "/p/x.jpg.", false},
                      NameCase{"NoDotBelowDottedFolder", "/Trip.2017/photo", false},
                      NameCase{"NoDotInTheName", "/p/JPG", false},
                      NameCase{"FullWidthLetters", "/p/x.\xEF\xBC\xAA\xEF\xBC\xB0\xEF\xBC\xA7", false},
                      NameCase{"ChineseStem", "/p/\xE5\xA9\x9A\xE7\xA4\xBC.jpg", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The worked example: W holds A.JPG, then Album (b.jpeg, notes.txt), then C.jpg.
TEST(CollectSourcesTest, WalksPreOrderInPlatformOrder) {
    FakeFileSystem fs;
    fs.AddFile("/W/A.JPG");
    fs.AddFolder("/W/Album");
    fs.AddFile("/W/Album/b.jpeg");
    fs.AddFile("/W/Album/notes.txt");
    fs.AddFile("/W/C.jpg");
    PathList images, folders;
    CollectSources("/W", images, folders, fs);
    EXPECT_EQ(ToVector(images), (std::vector<std::string>{"/W/A.JPG", "/W/Album/b.jpeg", "/W/C.jpg"}));
    EXPECT_EQ(ToVector(folders), (std::vector<std::string>{"/W/Album"}));
}

TEST(CollectSourcesTest, ListsEmptyAndHiddenFoldersAndWalksThem) {
    FakeFileSystem fs;
    fs.AddFolder("/W/empty");
    fs.AddFolder("/W/no-jpeg/deeper");
    fs.AddFile("/W/no-jpeg/readme.txt");
    fs.AddFile("/W/.thumbs/t.jpg");
    PathList images, folders;
    CollectSources("/W", images, folders, fs);
    EXPECT_EQ(ToVector(folders), (std::vector<std::string>{"/W/empty", "/W/no-jpeg", "/W/no-jpeg/deeper",
                                                          "/W/.thumbs"}));
    EXPECT_EQ(ToVector(images), (std::vector<std::string>{"/W/.thumbs/t.jpg"}));
}

// Dropping "/" joins with one more "/": nothing is added to or removed from the folder path.
TEST(CollectSourcesTest, KeepsTheFolderPathAsGivenEvenWithATrailingSlash) {
    FakeFileSystem fs;
    fs.AddFile("/bin/x.jpg");
    PathList images, folders;
    CollectSources("/", images, folders, fs);
    EXPECT_EQ(ToVector(folders), (std::vector<std::string>{"//bin"}));
    EXPECT_EQ(ToVector(images), (std::vector<std::string>{"//bin/x.jpg"}));
}

// Links to folders are taken up after the folders themselves: one into the dropped folder is
// followed only to a folder not walked yet, one out of it is reported with its target, once.
TEST(CollectSourcesTest, FollowsALinkToAFolderOnlyInsideTheDroppedFolderAndOnlyOnce) {
    FakeFileSystem fs;
    fs.AddFile("/elsewhere/e.jpg");
    fs.AddFile("/W/a.jpg");
    fs.AddFolderLink("/W/other", "/elsewhere");    // out of the drop: reported
    fs.AddFolderLink("/W/again", "/elsewhere");    // reported on its own
    fs.AddFile("/W2/n.jpg");
    fs.AddFolderLink("/W/next-door", "/W2");       // a sibling whose name starts like the drop's: outside
    fs.AddFolderLink("/W/sub/up", "/W");           // back to the dropped folder: walked already
    fs.AddFolderLink("/W/sub/self", "/W/sub");     // its own folder: walked already
    fs.AddFolderLink("/W/sub/twin", "/W/shared");  // a folder of the drop, walked where it is
    fs.AddFile("/W/shared/s.jpg");
    fs.AddFolder("/W/locked/album");
    fs.AddFile("/W/locked/album/l.jpg");
    fs.MakeUnreadable("/W/locked");
    fs.AddFolderLink("/W/way-in", "/W/locked/album");  // the only way to a folder of the drop
    PathList images, folders;
    std::vector<BatchFailure> reported;
    CollectSources("/W", images, folders, fs, &reported);
    EXPECT_EQ(ToVector(folders), (std::vector<std::string>{"/W/sub", "/W/shared", "/W/locked", "/W/way-in"}));
    EXPECT_EQ(ToVector(images), (std::vector<std::string>{"/W/a.jpg", "/W/shared/s.jpg", "/W/way-in/l.jpg"}));
    std::vector<std::string> lines;
    for (const BatchFailure& f : reported) lines.push_back(test::Slashed(f.path) + ": " + f.status.Reason());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "/W/locked: cannot open (permission denied)",
                         "/W/other: link to a folder outside the dropped folder, not followed (/elsewhere)",
                         "/W/again: link to a folder outside the dropped folder, not followed (/elsewhere)",
                         "/W/next-door: link to a folder outside the dropped folder, not followed (/W2)"}));
}

TEST(CollectSourcesTest, AnUnreadableFolderStaysListedIsReportedAndTheWalkGoesOn) {
    FakeFileSystem fs;
    fs.AddFolder("/W/locked");
    fs.AddFile("/W/locked/hidden.jpg");
    fs.AddFolder("/W/half");
    fs.AddFile("/W/half/first.jpg");
    fs.AddFile("/W/half/second.jpg");
    fs.AddFile("/W/z.jpg");
    fs.MakeUnreadable("/W/locked");
    fs.MakeUnreadable("/W/half", 1);
    PathList images, folders;
    std::vector<BatchFailure> unreadable;
    CollectSources("/W", images, folders, fs, &unreadable);
    EXPECT_EQ(ToVector(folders), (std::vector<std::string>{"/W/locked", "/W/half"}));
    EXPECT_EQ(ToVector(images), (std::vector<std::string>{"/W/half/first.jpg", "/W/z.jpg"}));
    ASSERT_EQ(unreadable.size(), 2u);
    EXPECT_EQ(test::Slashed(unreadable[0].path), "/W/locked");
    EXPECT_EQ(test::Slashed(unreadable[1].path), "/W/half");
    EXPECT_EQ(unreadable[0].status.failure, Failure::CannotOpen);
    EXPECT_EQ(unreadable[0].kind, FailureKind::SourceFolderNotRead);
}

// A stop requested while a folder is being listed ends the walk there: nothing more is listed,
// in that folder or in those around it.
TEST(CollectSourcesTest, AStopDuringTheWalkEndsItThere) {
    FakeFileSystem fs;
    fs.AddFile("/W/a.jpg");
    fs.AddFile("/W/Sub/b.jpg");
    fs.AddFolder("/W/Sub/Deeper");
    fs.AddFile("/W/c.jpg");
    fs.AddFolder("/W/Later");
    std::stop_source stop;
    fs.RequestStopAt("/W/Sub", stop);
    PathList images, folders;
    CollectSources("/W", images, folders, fs, nullptr, stop.get_token());
    EXPECT_EQ(ToVector(images), (std::vector<std::string>{"/W/a.jpg"}));
    EXPECT_EQ(ToVector(folders), (std::vector<std::string>{"/W/Sub"}));
}

}  // namespace
}  // namespace zentavo
