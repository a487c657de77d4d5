// The folder walk on the real POSIX disk: symbolic links (a cycle, a file link, a dangling one)
// and names that are bytes, not text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch/scan.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace zentavo {
namespace {

std::vector<std::string> ToVector(const PathList& list) { return {list.begin(), list.end()}; }

// The same rules on the real disk: a symlink cycle ends, file links are followed, and byte names
// (UTF-8 Chinese and Latin-1) come back unchanged.
TEST(CollectSourcesTest, RealDiskLinksAndByteNames) {
    test::TempDir tmp;
    const std::string w = tmp.MakeDir("W");
    tmp.WriteFile("W/\xE5\xA9\x9A\xE7\xA4\xBC/a.jpg", "x");
    tmp.WriteFile("W/caf\xE9/b.JPG", "x");
    tmp.WriteFile("outside.jpg", "x");
    ASSERT_EQ(symlink(w.c_str(), (w + "/loop").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "outside.jpg").c_str(), (w + "/linked.jpg").c_str()), 0);
    FileSystem& fs = SystemFileSystem();
    PathList images, folders;
    std::vector<BatchFailure> unreadable;
    CollectSources(w, images, folders, fs, &unreadable);
    std::vector<std::string> gotImages = ToVector(images), gotFolders = ToVector(folders);
    std::sort(gotImages.begin(), gotImages.end());
    std::sort(gotFolders.begin(), gotFolders.end());
    EXPECT_EQ(gotFolders, (std::vector<std::string>{w + "/caf\xE9", w + "/\xE5\xA9\x9A\xE7\xA4\xBC"}));
    EXPECT_EQ(gotImages, (std::vector<std::string>{w + "/caf\xE9/b.JPG", w + "/linked.jpg",
                                                   w + "/\xE5\xA9\x9A\xE7\xA4\xBC/a.jpg"}));
    EXPECT_TRUE(unreadable.empty());
}

TEST(IsDirectoryTest, FollowsLinksAndIsFalseForFilesAndMissingPaths) {
    test::TempDir tmp;
    tmp.MakeDir("d");
    tmp.WriteFile("f.jpg", "x");
    ASSERT_EQ(symlink((tmp / "d").c_str(), (tmp / "link").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "gone").c_str(), (tmp / "dangling").c_str()), 0);
    FileSystem& fs = SystemFileSystem();
    EXPECT_TRUE(IsDirectory(tmp / "d", fs));
    EXPECT_TRUE(IsDirectory(tmp / "link", fs));
    EXPECT_FALSE(IsDirectory(tmp / "f.jpg", fs));
    EXPECT_FALSE(IsDirectory(tmp / "dangling", fs));
    EXPECT_FALSE(IsDirectory(tmp / "missing", fs));
}

}  // namespace
}  // namespace zentavo
