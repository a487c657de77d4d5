// The batch run on a real POSIX tree: a link cycle, and names that are bytes, not text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

bool IsFolder(const std::string& path) { return SystemFileSystem().Stat(path).isFolder(); }

bool Exists(const std::string& path) { return SystemFileSystem().StatNoFollow(path).exists(); }

class BatchPosixTest : public ::testing::Test {
protected:
    std::string Photo(const std::string& relative) { return test::WritePhoto(tmp, relative, 64, 48); }
    BatchResult Run(const std::vector<std::string>& dropped, const std::string& text) {
        return RunBatch(dropped, text, progress);
    }

    test::TempDir tmp;
    BatchProgress progress;
};

TEST_F(BatchPosixTest, ALinkCycleIsWalkedOnce) {
    Photo("S/W/a.jpg");
    Photo("S/W/sub/b.jpg");
    ASSERT_EQ(symlink((tmp / "S/W").c_str(), (tmp / "S/W/sub/loop").c_str()), 0);
    const BatchResult result = Run({tmp / "S/W"}, "1000");
    EXPECT_EQ(result.imagesFound, 2u);
    EXPECT_EQ(result.converted, 2u);
    EXPECT_TRUE(IsFolder(tmp / "S/1000/W/sub"));
    EXPECT_FALSE(Exists(tmp / "S/1000/W/sub/loop"));
}

// UTF-8 Chinese and Latin-1 bytes pass through as they are; hidden and empty folders are mirrored.
TEST_F(BatchPosixTest, ByteNamesHiddenAndEmptyFolders) {
    const std::string chinese = "\xE5\xA9\x9A\xE7\xA4\xBC";  // 婚礼
    Photo("S/W/" + chinese + "/\xE6\x96\xB0\xE5\xA8\x98.jpg");
    Photo("S/W/caf\xE9/\xE9t\xE9.JPG");
    Photo("S/W/.thumbs/t.jpg");
    tmp.MakeDir("S/W/empty");
    const BatchResult result = Run({tmp / "S/W"}, "1000");
    EXPECT_EQ(result.converted, 3u);
    EXPECT_TRUE(Exists(tmp / ("S/1000/W/" + chinese + "/\xE6\x96\xB0\xE5\xA8\x98.jpg")));
    EXPECT_TRUE(Exists(tmp / "S/1000/W/caf\xE9/\xE9t\xE9.JPG"));
    EXPECT_TRUE(Exists(tmp / "S/1000/W/.thumbs/t.jpg"));
    EXPECT_TRUE(IsFolder(tmp / "S/1000/W/empty"));
}

}  // namespace
}  // namespace zentavo
