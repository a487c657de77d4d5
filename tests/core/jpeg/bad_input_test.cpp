// Whatever lies in a dropped folder, a conversion ends in a listed failure with its reason, leaves
// no file (complete or temporary) in the target folder and never changes a source. (FIFOs,
// sockets, a link to a device and a full disk are in bad_input_posix_test.cpp.)
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "batch/batch_run.h"
#include "support/bad_input_files.h"
#include "support/bad_source_fixture.h"
#include "batch/convert.h"
#include "platform/status.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;

// ---- one conversion of a bad source ------------------------------------------------------------

void WriteBytes(const std::string& path, const Bytes& bytes) { test::WriteFileBytes(path, bytes); }

// Bad contents of a regular file named .jpg.
struct BadBytesCase {
    const char* name;
    std::function<Bytes()> bytes;
    Failure expected;
};

class BadBytesTest : public test::BadSourceFixture, public ::testing::TestWithParam<BadBytesCase> {};

TEST_P(BadBytesTest, FileFailsWithItsReasonAndLeavesNothing) {
    WriteBytes(source, GetParam().bytes());
    ExpectCleanFailure(GetParam().expected);
}

TEST_P(BadBytesTest, BytesFailAlikeWithoutOutput) {
    const Bytes bytes = GetParam().bytes();
    std::vector<unsigned char> out = {1, 2, 3};

    const Status status = ConvertJpegBytes(bytes.data(), bytes.size(), 100, {}, &out);

    EXPECT_EQ(status.failure, GetParam().expected) << status.Reason();
    EXPECT_TRUE(out.empty());
}

using test::badinput::CutAfterScans;
using test::badinput::CutAt;
using test::badinput::DeclareSize;
using test::badinput::OverwriteEntropy;
using test::badinput::Photo;
using test::badinput::PngSignature;
using test::badinput::TwelveBitGrey;
using test::badinput::ReplaceWithRestartMarker;
using test::badinput::WithoutFinalEoi;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

INSTANTIATE_TEST_SUITE_P(
    Table, BadBytesTest,
    ::testing::Values(
        BadBytesCase{"EmptyFile", [] { return Bytes{}; }, Failure::NotJpeg},
        BadBytesCase{"TextNamedJpg", [] { return Text("Order 17: 24 prints, 13x18\n"); }, Failure::NotJpeg},
        BadBytesCase{"PngNamedJpg", PngSignature, Failure::NotJpeg},
        BadBytesCase{"TwelveBitJpeg", TwelveBitGrey, Failure::TwelveBit},
        BadBytesCase{"JpegSignatureThenText", [] { Bytes b = {0xFF, 0xD8, 0xFF}; const Bytes t = Text("not really"); b.insert(b.end(), t.begin(), t.end()); return b; },
                     Failure::Corrupt},
        BadBytesCase{"CutAt10Percent", [] { return CutAt(Photo(false), 10); }, Failure::Corrupt},
        BadBytesCase{"CutAt50Percent", [] { return CutAt(Photo(false), 50); }, Failure::Corrupt},
        BadBytesCase{"CutAt99Percent", [] { return CutAt(Photo(false), 99); }, Failure::Corrupt},
        BadBytesCase{"ProgressiveCutAt50Percent", [] { return CutAt(Photo(true), 50); }, Failure::Corrupt},
        // Cuts where no scan is damaged: only the missing rest tells that data is lost.
        BadBytesCase{"ProgressiveCutBetweenScans", [] { return CutAfterScans(Photo(true), 4); }, Failure::Corrupt},
        BadBytesCase{"BaselineWithoutFinalEoi", [] { return WithoutFinalEoi(Photo(false)); }, Failure::Corrupt},
        BadBytesCase{"EntropyBytesFlipped", [] { return OverwriteEntropy(Photo(false)); }, Failure::Corrupt},
        BadBytesCase{"ProgressiveEntropyBytesFlipped", [] { return OverwriteEntropy(Photo(true)); }, Failure::Corrupt},
        BadBytesCase{"StrayMarkerInEntropyData", [] { return ReplaceWithRestartMarker(Photo(false)); }, Failure::Corrupt},
        // A baseline file of any size is decoded in strips: the decode stops where the data ends.
        // A progressive file whose coefficients would pass the memory limit is refused before it
        // is read.
        BadBytesCase{"Declares65500SquareBaseline", [] { return DeclareSize(Photo(false), 65500, 65500); },
                     Failure::Corrupt},
        BadBytesCase{"Declares65500SquareProgressive", [] { return DeclareSize(Photo(true), 65500, 65500); },
                     Failure::TooLarge},
        BadBytesCase{"Declares400MegapixelsBaseline", [] { return DeclareSize(Photo(false), 20000, 20000); },
                     Failure::Corrupt},
        BadBytesCase{"Declares400MegapixelsProgressive", [] { return DeclareSize(Photo(true), 20000, 20000); },
                     Failure::TooLarge},
        BadBytesCase{"Declares108MegapixelsProgressive", [] { return DeclareSize(Photo(true), 12000, 9000); },
                     Failure::Corrupt},
        // Every scan walks all coefficients: beyond 100 scans (more than any encoder writes) a
        // small file could hold a worker for minutes.
        BadBytesCase{"ProgressiveWith127Scans", [] { return test::badinput::ProgressiveWithScans(1); },
                     Failure::Corrupt}),
    [](const ::testing::TestParamInfo<BadBytesCase>& info) { return std::string(info.param.name); });

TEST(ScanLimitTest, ProgressiveWithEveryCoefficientInItsOwnScanConverts) {
    const Bytes bytes = test::badinput::ProgressiveWithScans(0);  // 64 scans, all valid
    std::vector<unsigned char> out;

    const Status status = ConvertJpegBytes(bytes.data(), bytes.size(), 100, {}, &out);

    EXPECT_TRUE(status.ok()) << status.Reason();
    EXPECT_FALSE(out.empty());
}

// Things named .jpg that are no regular file: never read (a FIFO or a device would hang the call).
using test::SpecialSourceCase;
using test::SpecialSourceTest;

TEST_P(SpecialSourceTest, FailsWithItsReasonAndLeavesNothing) {
    GetParam().make(source);
    ExpectCleanFailure(GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpecialSourceTest,
    ::testing::Values(
        SpecialSourceCase{"Folder", [](const std::string& p) { fs::create_directory(p); }, Failure::NotRegularFile},
        SpecialSourceCase{"Missing", [](const std::string&) {}, Failure::CannotOpen}),
    [](const ::testing::TestParamInfo<SpecialSourceCase>& info) { return std::string(info.param.name); });

// ---- the batch run -----------------------------------------------------------------------------

class BadBatchTest : public test::BadBatchFixture {};

// Deletes one source after the scan listed it and before its conversion.
class DeleteAfterScan : public BatchProgress {
public:
    explicit DeleteAfterScan(std::string victim) : victim_(std::move(victim)) {}
    void OnStart(std::size_t) override { fs::remove(victim_); }

private:
    std::string victim_;
};

TEST_F(BadBatchTest, SourceGoneBeforeItsTurnIsListedAndTheRestConverted) {
    DeleteAfterScan progress(wedding + "/B.jpg");

    const BatchResult result = Run({wedding}, progress);

    ASSERT_EQ(result.outcome, BatchOutcome::Ran);
    EXPECT_EQ(result.imagesFound, 3u);
    EXPECT_EQ(result.converted, 2u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(test::Slashed(result.failures[0].path), test::Slashed(wedding + "/B.jpg"));
    EXPECT_EQ(result.failures[0].status.failure, Failure::CannotOpen) << result.failures[0].status.Reason();
    EXPECT_TRUE(fs::exists(root + "/Wedding/A.jpg"));
    EXPECT_FALSE(fs::exists(root + "/Wedding/B.jpg"));
    EXPECT_TRUE(fs::exists(root + "/Wedding/Album/c.jpg"));
}

TEST_F(BadBatchTest, DroppedFileThatIsGoneIsListed) {
    BatchProgress progress;
    const std::string gone = dir / "in/gone.jpg";

    const BatchResult result = Run({gone, wedding + "/A.jpg"}, progress);

    ASSERT_EQ(result.outcome, BatchOutcome::Ran);
    const BatchFailure* failure = FailureFor(result, gone);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->status.failure, Failure::CannotOpen) << failure->status.Reason();
    EXPECT_EQ(result.converted, 1u);
    EXPECT_TRUE(fs::exists(root + "/Wedding/A.jpg"));  // its folder is mirrored
}

// A regular file sits where a target folder must go.
struct BlockedFolderCase {
    const char* name;
    const char* blocked;                 // below the output root's parent: the path that is a file
    std::vector<const char*> lostImages;  // below in/Wedding: the images that cannot be written
    std::vector<const char*> written;     // below the output root: the copies that are made
};

class BlockedFolderTest : public BadBatchTest, public ::testing::WithParamInterface<BlockedFolderCase> {};

TEST_P(BlockedFolderTest, BlockedFolderAndItsImagesAreListed) {
    const BlockedFolderCase& c = GetParam();
    const std::string blocker = dir.WriteFile(std::string("in/") + c.blocked, "in the way");
    const auto sourcesBefore = test::TreeSnapshot(wedding);
    BatchProgress progress;

    const BatchResult result = Run({wedding}, progress);

    ASSERT_EQ(result.outcome, BatchOutcome::Ran);
    const BatchFailure* folder = FailureFor(result, blocker);
    ASSERT_NE(folder, nullptr) << "the blocked folder is not listed";
    EXPECT_EQ(folder->status.failure, Failure::CannotCreateFolder) << folder->status.Reason();
    for (const char* image : c.lostImages) {
        const BatchFailure* failure = FailureFor(result, wedding + "/" + image);
        ASSERT_NE(failure, nullptr) << image << " is not listed";
        // Written into a missing folder, or passed over because its folder is missing: listed either way.
        EXPECT_THAT(failure->status.failure, ::testing::AnyOf(Failure::CannotWrite, Failure::CannotCreateFolder))
            << failure->status.Reason();
    }
    EXPECT_EQ(result.converted, c.written.size());
    for (const char* copy : c.written) EXPECT_TRUE(fs::is_regular_file(root + "/" + copy)) << copy;
    EXPECT_EQ(test::ReadFileBytes(blocker), Bytes({'i', 'n', ' ', 't', 'h', 'e', ' ', 'w', 'a', 'y'}));
    EXPECT_EQ(test::TreeSnapshot(wedding), sourcesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlockedFolderTest,
    ::testing::Values(
        BlockedFolderCase{"SubFolder", "1000/Wedding/Album", {"Album/c.jpg"}, {"Wedding/A.jpg", "Wedding/B.jpg"}},
        BlockedFolderCase{"DroppedFolder", "1000/Wedding", {"A.jpg", "B.jpg", "Album/c.jpg"}, {}},
        BlockedFolderCase{"OutputRoot", "1000", {"A.jpg", "B.jpg", "Album/c.jpg"}, {}}),
    [](const ::testing::TestParamInfo<BlockedFolderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentavo
