// ConvertOneImage on real files: what lands in the target folder, and what never does (links and
// POSIX dates in convert_file_posix_test.cpp).
#include "batch/convert.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/copy_record.h"
#include "platform/file_system.h"
#ifndef _WIN32
#include "platform/file_system_posix.h"
#endif
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::MakePhoto;

// Each test gets a fresh temporary folder with empty in and out folders; dir is declared first
// because in and out are built by calling dir.MakeDir.
class ConvertFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string in = dir.MakeDir("in");
    std::string out = dir.MakeDir("out");
};

// 300 × 200 with a largest side of 150 gives 150 × 100: the longer side is brought to the limit
// and the other keeps the ratio.
TEST_F(ConvertFileTest, WritesTheReducedCopyWithTheUsualPermissions) {
    test::WriteFileBytes(in + "/a.jpg", MakePhoto(300, 200));
    ASSERT_TRUE(ConvertOneImage(in + "/a.jpg", out + "/a.jpg", 150).ok());
    EXPECT_EQ(test::FolderNames(out), std::vector<std::string>{"a.jpg"});
    test::Decoded copy;
    ASSERT_TRUE(test::DecodeJpeg(test::ReadFileBytes(out + "/a.jpg"), &copy));
    EXPECT_EQ(copy.width, 150);
    EXPECT_EQ(copy.height, 100);
#ifndef _WIN32
    struct stat info;
    ASSERT_EQ(stat((out + "/a.jpg").c_str(), &info), 0);
    // The copy's mode is 0666 less the process umask, as for any newly created file; with a umask
    // of 022 that is 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~ProcessUmask());
#endif
}

TEST_F(ConvertFileTest, ReplacesAnExistingTarget) {
    test::WriteFileBytes(in + "/a.jpg", MakePhoto(64, 48));
    // The old target is 100000 bytes of 'x', not a JPEG and far larger than the new copy, so the
    // check below shows it was replaced whole rather than refused or kept.
    test::WriteFileBytes(out + "/a.jpg", Bytes(100000, 'x'));
    ASSERT_TRUE(ConvertOneImage(in + "/a.jpg", out + "/a.jpg", 32).ok());
    test::Decoded copy;
    ASSERT_TRUE(test::DecodeJpeg(test::ReadFileBytes(out + "/a.jpg"), &copy));
    EXPECT_EQ(copy.width, 32);
    EXPECT_EQ(test::FolderNames(out), std::vector<std::string>{"a.jpg"});
}

TEST_F(ConvertFileTest, ExtraneousBytesBetweenMarkersAreAccepted) {
    // Cameras often leave a few stray bytes after a marker segment; libjpeg only warns.
    Bytes jpeg = MakePhoto(64, 48);
    // The APP0 length field at bytes 4 and 5 counts itself and the payload but not the two marker
    // bytes, so the segment ends at 4 plus that length; the asserts first confirm APP0 (FF E0)
    // sits right after SOI.
    const std::size_t afterApp0 = 4 + (jpeg[4] << 8 | jpeg[5]);
    ASSERT_EQ(jpeg[2], 0xFF);
    ASSERT_EQ(jpeg[3], 0xE0);
    // Three stray bytes go between APP0 and the next marker; the conversion must still succeed and
    // write exactly one file.
    jpeg.insert(jpeg.begin() + afterApp0, {0x00, 0x12, 0x34});
    test::WriteFileBytes(in + "/a.jpg", jpeg);
    const Status status = ConvertOneImage(in + "/a.jpg", out + "/a.jpg", 32);
    EXPECT_TRUE(status.ok()) << status.Reason();
    EXPECT_EQ(test::FolderNames(out), std::vector<std::string>{"a.jpg"});
}

TEST_F(ConvertFileTest, MissingTargetFolderCannotBeWrittenAndIsNotCreated) {
    test::WriteFileBytes(in + "/a.jpg", MakePhoto(64, 48));
    const Status status = ConvertOneImage(in + "/a.jpg", out + "/missing/a.jpg", 32);
    EXPECT_EQ(status.failure, Failure::CannotWrite) << status.Reason();
    // The missing folder is not created, and no temporary is left in out either.
    EXPECT_TRUE(test::FolderNames(out).empty());
}

TEST_F(ConvertFileTest, VeryLongNameStillGetsATemporaryFile) {
    // 250 'n' plus ".jpg" is 254 bytes, one short of the usual 255-byte name limit, so a temporary
    // name longer than the target's would not fit; only the final name may remain.
    const std::string name = std::string(250, 'n') + ".jpg";  // 254 bytes, near the name limit
    test::WriteFileBytes(in + "/a.jpg", MakePhoto(64, 48));
    const Status status = ConvertOneImage(in + "/a.jpg", out + "/" + name, 32);
    EXPECT_TRUE(status.ok()) << status.Reason();
    EXPECT_EQ(test::FolderNames(out), std::vector<std::string>{name});
}

// components is 1 for grey, 3 for colour and 4 for CMYK; icc adds a 5000-byte colour profile to
// the source.
struct RecordCase {
    const char* name;
    int components;
    bool icc;
};

class CopyRecordPlacementTest : public ConvertFileTest, public ::testing::WithParamInterface<RecordCase> {};

// The record is found in the first small block of every kind of copy, holds nothing of the
// source's own metadata, and the copy keeps no other comment.
TEST_P(CopyRecordPlacementTest, RecordLiesInTheFirstBlock) {
    test::JpegRecipe recipe;
    recipe.width = 80;
    recipe.height = 60;
    recipe.components = GetParam().components;
    if (GetParam().icc) recipe.icc = Bytes(5000, 7);
    // A comment segment (0xFE) in the source, which must not reach the copy.
    recipe.markers.push_back({0xFE, Bytes{'s', 't', 'u', 'd', 'i', 'o'}});
    test::WriteFileBytes(in + "/a.jpg", test::MakeJpeg(recipe));
    ASSERT_TRUE(ConvertOneImage(in + "/a.jpg", out + "/a.jpg", 40, {.copy = {.quality = 80}}).ok());

    const Bytes copy = test::ReadFileBytes(out + "/a.jpg");
    const FileStamp source = SystemFileSystem().Stat(in + "/a.jpg");
    std::string record;
    // The record must lie within the first kCopyHeadSize bytes; std::min keeps the search inside a
    // copy shorter than that.
    ASSERT_TRUE(FindCopyRecord(copy.data(), std::min(copy.size(), kCopyHeadSize), &record));
    EXPECT_EQ(record, CopyRecordFor(source, {.maxSide = 40, .quality = 80}));
    test::Decoded decoded;
    ASSERT_TRUE(test::DecodeJpeg(copy, &decoded));
    // The profile, where the source has one, is carried into the copy at its full 5000 bytes.
    EXPECT_EQ(decoded.icc.size(), GetParam().icc ? 5000u : 0u);
    int comments = 0;
    // Exactly one comment segment: the record; the source's "studio" comment was dropped.
    for (const auto& m : decoded.markers) comments += m.code == 0xFE;
    EXPECT_EQ(comments, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CopyRecordPlacementTest,
                         ::testing::Values(RecordCase{"Grey", 1, false}, RecordCase{"Colour", 3, false},
                                           RecordCase{"ColourWithProfile", 3, true},
                                           RecordCase{"Cmyk", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentavo
