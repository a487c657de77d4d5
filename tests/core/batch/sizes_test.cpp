// Several deliveries from one drop: one output root per size, one decode per source, and copies
// under a size limit.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/convert.h"
#include "batch/copy_record.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

using Strings = std::vector<std::string>;

// Whether anything is at `path`, through the file system of this platform.
bool Exists(const std::string& path) { return SystemFileSystem().Stat(path).exists(); }

class CountingProgress : public BatchProgress {
public:
    void OnImageDone(std::size_t, const std::string& source, const Status&) override { done.push_back(source); }
    Strings done;
};

class SeveralSizesTest : public ::testing::Test {
protected:
    std::string Photo(const std::string& relative, int width, int height) {
        return test::WritePhoto(tmp, relative, width, height);
    }
    // Width x height of the JPEG at `path`, "none" when there is no decodable file.
    std::string SizeOf(const std::string& relative) {
        test::Decoded decoded;
        if (!Exists(tmp / relative)) return "none";
        if (!test::DecodeJpeg(test::ReadFileBytes(tmp / relative), &decoded)) return "none";
        return std::to_string(decoded.width) + "x" + std::to_string(decoded.height);
    }
    BatchResult Run(const std::string& sizes) {
        progress.done.clear();
        return RunBatch({tmp / "S/W"}, sizes, progress);
    }

    test::TempDir tmp;
    CountingProgress progress;
};

// Sizes in the order given, each once, commas of both kinds: a whole mirror per size, and each
// source handled once for all of them.
TEST_F(SeveralSizesTest, EachSizeGetsAWholeMirrorAndEachSourceOneStep) {
    Photo("S/W/a.jpg", 1600, 1200);
    Photo("S/W/sub/b.jpg", 1200, 1600);
    tmp.MakeDir("S/W/empty");
    const BatchResult result = Run("1200，800,1200");
    ASSERT_EQ(result.outcome, BatchOutcome::Ran);
    EXPECT_EQ(test::Slashed(result.outputRoots), test::Slashed(Strings{tmp / "S/1200", tmp / "S/800"}));
    EXPECT_EQ(result.maxSides, (std::vector<std::int32_t>{1200, 800}));
    EXPECT_EQ(test::Slashed(result.outputRoot), test::Slashed(tmp / "S/1200"));
    EXPECT_EQ(result.converted, 2u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(progress.done.size(), 2u) << "progress counts images, not copies";
    EXPECT_EQ(SizeOf("S/1200/W/a.jpg"), "1200x900");
    EXPECT_EQ(SizeOf("S/800/W/a.jpg"), "800x600");
    EXPECT_EQ(SizeOf("S/1200/W/sub/b.jpg"), "900x1200");
    EXPECT_EQ(SizeOf("S/800/W/sub/b.jpg"), "600x800");
    EXPECT_TRUE(SystemFileSystem().Stat(tmp / "S/800/W/empty").isFolder());
}

// A source that cannot be decoded is one failure, and none of its sizes gets a file.
TEST_F(SeveralSizesTest, AFailedSourceIsOneFailureWithNoCopyAtAnySize) {
    Photo("S/W/a.jpg", 640, 480);
    tmp.WriteFile("S/W/bad.jpg", "not a jpeg");
    const BatchResult result = Run("300,500");
    EXPECT_EQ(result.converted, 1u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(test::Slashed(result.failures[0].path), test::Slashed(tmp / "S/W/bad.jpg"));
    EXPECT_EQ(SizeOf("S/300/W/bad.jpg"), "none");
    EXPECT_EQ(SizeOf("S/500/W/bad.jpg"), "none");
    EXPECT_EQ(SizeOf("S/500/W/a.jpg"), "500x375");
}

// Re-runs decide per size: a size already made is left alone while a new one is made.
TEST_F(SeveralSizesTest, ReRunsDecidePerSize) {
    Photo("S/W/a.jpg", 640, 480);
    ASSERT_EQ(Run("300").converted, 1u);
    const FileStamp before = SystemFileSystem().Stat(tmp / "S/300/W/a.jpg");
    ASSERT_TRUE(before.exists());
#ifndef _WIN32
    struct stat first {};
    ASSERT_EQ(stat((tmp / "S/300/W/a.jpg").c_str(), &first), 0);
    const timespec beforeChange = first.st_ctim;
#endif

    const BatchResult both = Run("300,500");
    EXPECT_EQ(both.converted, 1u) << "a new size is still work for the image";
    EXPECT_EQ(SizeOf("S/500/W/a.jpg"), "500x375");
    const FileStamp after = SystemFileSystem().Stat(tmp / "S/300/W/a.jpg");
    // The same file (a copy made again replaces it by a new one), with the same time.
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.modified, before.modified);
    EXPECT_EQ(after.size, before.size);
#ifndef _WIN32
    // Not even its attributes were touched (POSIX keeps the change time apart).
    struct stat st {};
    ASSERT_EQ(stat((tmp / "S/300/W/a.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_ctim.tv_sec, beforeChange.tv_sec);
    EXPECT_EQ(st.st_ctim.tv_nsec, beforeChange.tv_nsec);
#endif

    const BatchResult again = Run("300,500");
    EXPECT_EQ(again.upToDate, 1u);
    EXPECT_EQ(again.converted, 0u);
}

TEST_F(SeveralSizesTest, NoSizeAboveZeroWritesNothing) {
    Photo("S/W/a.jpg", 640, 480);
    const BatchResult result = Run("0,-5,abc");
    EXPECT_EQ(result.outcome, BatchOutcome::MaxSideNotPositive);
    EXPECT_EQ(result.maxSide, 0);
    EXPECT_TRUE(result.outputRoots.empty());
}

// The size limit through the file conversion: a copy that fits is written within the limit and
// records it; one that cannot fit even at the lowest quality is a failure and leaves no file.
class SizeLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::JpegRecipe recipe;
        recipe.width = 800;
        recipe.height = 600;
        recipe.quality = 98;
        recipe.pixel = [](int x, int y, int c) { return std::uint8_t((x * 7919 + y * 104729 + c * 31) % 251); };
        source = tmp.WriteFile("s.jpg", "");
        test::WriteFileBytes(source, test::MakeJpeg(recipe));
    }
    test::TempDir tmp;
    std::string source;
};

TEST_F(SizeLimitTest, FitsUnderTheLimitOrFailsWithoutAFile) {
    ConvertOptions unlimited;
    ASSERT_TRUE(ConvertOneImage(source, tmp / "free.jpg", 800, unlimited).ok());
    const std::size_t freeSize = test::ReadFileBytes(tmp / "free.jpg").size();

    ConvertOptions limited;
    limited.copy.maxKb = static_cast<int>(freeSize / 1024 / 2);
    ASSERT_GT(limited.copy.maxKb, 0);
    const Status fits = ConvertOneImage(source, tmp / "limited.jpg", 800, limited);
    ASSERT_TRUE(fits.ok()) << fits.Reason();
    const test::Bytes copy = test::ReadFileBytes(tmp / "limited.jpg");
    EXPECT_LE(copy.size(), std::size_t(limited.copy.maxKb) * 1024);
    const test::Bytes free = test::ReadFileBytes(tmp / "free.jpg");
    std::string freeRecord, limitedRecord;
    ASSERT_TRUE(FindCopyRecord(free.data(), free.size(), &freeRecord));
    ASSERT_TRUE(FindCopyRecord(copy.data(), copy.size(), &limitedRecord));
    EXPECT_NE(limitedRecord, freeRecord)
        << "the limit is part of the copy's record, so a re-run with another limit makes it again";

    ConvertOptions impossible;
    impossible.copy.maxKb = 1;
    const Status refused = ConvertOneImage(source, tmp / "tiny.jpg", 800, impossible);
    EXPECT_EQ(refused.failure, Failure::CannotFit);
    EXPECT_EQ(refused.Reason(), "cannot fit in 1 KB");
    EXPECT_FALSE(Exists(tmp / "tiny.jpg"));
}

// A limit of N counts N x 1024 bytes: a copy of between N x 1000 and N x 1024 bytes fits as it is.
TEST_F(SizeLimitTest, TheLimitCountsKibibytes) {
    const test::Bytes bytes = test::ReadFileBytes(source);
    std::vector<unsigned char> unlimited;
    ASSERT_TRUE(ConvertJpegBytes(bytes.data(), bytes.size(), 800, {}, &unlimited).ok());
    ConvertOptions limited;
    limited.copy.maxKb = static_cast<int>((unlimited.size() + 1023) / 1024);
    ASSERT_GT(unlimited.size(), std::size_t(limited.copy.maxKb) * 1000) << "not between N x 1000 and N x 1024 bytes";
    std::vector<unsigned char> copy;
    ASSERT_TRUE(ConvertJpegBytes(bytes.data(), bytes.size(), 800, limited, &copy).ok());
    EXPECT_TRUE(copy == unlimited) << copy.size() << " bytes instead of " << unlimited.size() << " to fit "
                                   << limited.copy.maxKb << " KiB";
}

}  // namespace
}  // namespace zentavo
