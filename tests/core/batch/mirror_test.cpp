// Creating one folder path and the mirrored tree.
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "support/fake_file_system.h"
#include "platform/file_system.h"
#include "batch/mirror.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

using test::FakeFileSystem;
using Strings = std::vector<std::string>;

TEST(CreateFolderPathTest, NeverTouchesTheEmptyPathOrTheRoot) {
    FakeFileSystem fs;
    EXPECT_TRUE(CreateFolderPath("", fs).ok());
    EXPECT_TRUE(CreateFolderPath("/", fs).ok());
    // Neither the empty path nor the root leads to a stat or a create call; both succeed as they
    // stand.
    EXPECT_TRUE(fs.stats.empty());
    EXPECT_TRUE(fs.creates.empty());
}

TEST(CreateFolderPathTest, DropsOneTrailingSlash) {
    FakeFileSystem fs;
    fs.AddFolder("/out");
    // The trailing slash is dropped, so exactly one create is made, for "/out/a", with no empty
    // last level.
    EXPECT_TRUE(CreateFolderPath("/out/a/", fs).ok());
    EXPECT_EQ(fs.creates, Strings{"/out/a"});
    EXPECT_TRUE(fs.IsFolder("/out/a"));
}

TEST(CreateFolderPathTest, AnExistingFolderIsLookedUpOnly) {
    FakeFileSystem fs;
    fs.AddFolder("/out/a");
    EXPECT_TRUE(CreateFolderPath("/out/a", fs).ok());
    // Since "/out/a" already exists, the call succeeds without any create call.
    EXPECT_TRUE(fs.creates.empty());
}

TEST(CreateFolderPathTest, CreatesMissingParentsTopDown) {
    FakeFileSystem fs;
    fs.AddFolder("/out");
    // Only "/out" exists, so the creates for c and b fail, the one for a succeeds, and then b and
    // c are retried: five creates, two of them failing.
    EXPECT_TRUE(CreateFolderPath("/out/a/b/c", fs).ok());
    // Each failed level first has its parent made, then retries itself.
    EXPECT_EQ(fs.creates, (Strings{"/out/a/b/c", "/out/a/b", "/out/a", "/out/a/b", "/out/a/b/c"}));
    EXPECT_TRUE(fs.IsFolder("/out/a/b/c"));
}

TEST(CreateFolderPathTest, FailsWithReasonWhenALevelCannotBeMade) {
    FakeFileSystem fs;
    fs.AddFolder("/out");
    fs.MakeUncreatable("/out/a");
    // "/out/a" cannot be made, so b's parent is missing and b cannot be made either.
    const Status status = CreateFolderPath("/out/a/b", fs);
    EXPECT_EQ(status.failure, Failure::CannotCreateFolder);
    EXPECT_FALSE(fs.IsFolder("/out/a/b"));
}

// On the real disk: a file where a folder should be stays untouched, and the failure says so.
TEST(CreateFolderPathTest, AFileInTheWayIsLeftAloneAndReported) {
    test::TempDir tmp;
    const std::string file = tmp.WriteFile("out/Album", "not a folder");
    FileSystem& fs = SystemFileSystem();
    EXPECT_EQ(CreateFolderPath(file, fs).failure, Failure::CannotCreateFolder);
    // A path below the file fails with the same reason as the file path itself.
    EXPECT_EQ(CreateFolderPath(file + "/deeper", fs).failure, Failure::CannotCreateFolder);
    const test::Bytes expected{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'l', 'd', 'e', 'r'};
    // All twelve bytes of the file are still there after both failed calls.
    EXPECT_EQ(test::ReadFileBytes(file), expected);
}

TEST(CreateMirrorFoldersTest, MapsEveryFolderAndReportsTheOnesItCannotMake) {
    FakeFileSystem fs;
    fs.AddFolder("/s/1000");
    fs.AddFile("/s/1000/W/blocked");  // a file where a counterpart should go
    std::vector<MappedPath> folders;
    for (const char* f : {"/s/W", "/s/W/empty", "/s/W/blocked", "/s/W/blocked/below", "/s/W/empty"}) {
        folders.push_back({f, 2});
    }
    std::vector<BatchFailure> failures;
    CreateMirrorFolders("/s/1000", folders, fs, &failures);
    EXPECT_TRUE(fs.IsFolder("/s/1000/W"));
    EXPECT_TRUE(fs.IsFolder("/s/1000/W/empty"));
    // There are two failures: blocked, where a file stands, and below, whose parent is that file;
    // the repeated "/s/W/empty" adds none.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].path, "/s/1000/W/blocked");
    EXPECT_EQ(failures[1].path, "/s/1000/W/blocked/below");
    EXPECT_EQ(failures[0].status.failure, Failure::CannotCreateFolder);
    EXPECT_EQ(failures[0].kind, FailureKind::TargetFolderNotCreated);
}

// A stop requested while a folder is being created: that one is finished, no further one is made.
TEST(CreateMirrorFoldersTest, AStopDuringTheCreationsEndsThem) {
    FakeFileSystem fs;
    fs.AddFolder("/s/1000");
    std::vector<MappedPath> folders;
    for (const char* f : {"/s/W", "/s/W/a", "/s/W/b", "/s/W/b/c"}) folders.push_back({f, 2});
    std::stop_source stop;
    // The stop fires while "/s/1000/W/a" is being created, so b and b/c are never attempted.
    fs.RequestStopAt("/s/1000/W/a", stop);
    std::vector<BatchFailure> failures;
    CreateMirrorFolders("/s/1000", folders, fs, &failures, stop.get_token());
    EXPECT_EQ(fs.creates, (Strings{"/s/1000/W", "/s/1000/W/a"}));
    EXPECT_TRUE(fs.IsFolder("/s/1000/W/a"));
    // Ending on a stop is not reported as a failure.
    EXPECT_TRUE(failures.empty());
}

TEST(CreateMirrorFoldersTest, AnEmptyListCreatesNothing) {
    FakeFileSystem fs;
    std::vector<BatchFailure> failures;
    // Nothing is created or reported even though "/s/1000" itself does not exist on this file
    // system.
    CreateMirrorFolders("/s/1000", {}, fs, &failures);
    EXPECT_TRUE(fs.creates.empty());
    EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace zentavo
