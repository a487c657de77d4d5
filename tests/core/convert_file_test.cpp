// ConvertOneImage on real files: what lands in the target folder, and what never does.
#include "convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atomic_write.h"
#include "temp_dir.h"
#include "test_jpeg.h"

namespace zentavo {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Every name in `folder`, hidden temporaries included.
std::vector<std::string> Names(const std::string& folder) {
    // directory_iterator lists names starting with a dot too, so a temporary left behind makes the
    // list differ.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes Photo(int width, int height) {
    test::JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    return test::MakeJpeg(recipe);
}

class ConvertFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Members are built in the order they are declared, so dir exists before in and out are made
    // inside it.
    std::string in = dir.MakeDir("in");
    std::string out = dir.MakeDir("out");
};

TEST_F(ConvertFileTest, WritesTheReducedCopyWithTheUsualPermissions) {
    test::WriteFileBytes(in + "/a.jpg", Photo(300, 200));
    // A 300x200 picture with max side 150 keeps its 3:2 shape and becomes 150x100.
    ASSERT_TRUE(ConvertOneImage(in + "/a.jpg", out + "/a.jpg", 150).ok());
    EXPECT_EQ(Names(out), std::vector<std::string>{"a.jpg"});
    test::Decoded copy;
    ASSERT_TRUE(test::DecodeJpeg(test::ReadFileBytes(out + "/a.jpg"), &copy));
    EXPECT_EQ(copy.width, 150);
    EXPECT_EQ(copy.height, 100);
    struct stat info;
    ASSERT_EQ(stat((out + "/a.jpg").c_str(), &info), 0);
    // The mode is 0666 filtered by the process umask, like a file created in the ordinary way: a
    // umask of 022 gives 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~ProcessUmask());
}

TEST_F(ConvertFileTest, ReplacesAnExistingTarget) {
    test::WriteFileBytes(in + "/a.jpg", Photo(64, 48));
    // An existing target of 100000 non-JPEG bytes must be replaced, not kept or added to.
    test::WriteFileBytes(out + "/a.jpg", Bytes(100000, 'x'));
    ASSERT_TRUE(ConvertOneImage(in + "/a.jpg", out + "/a.jpg", 32).ok());
    test::Decoded copy;
    ASSERT_TRUE(test::DecodeJpeg(test::ReadFileBytes(out + "/a.jpg"), &copy));
    EXPECT_EQ(copy.width, 32);
    EXPECT_EQ(Names(out), std::vector<std::string>{"a.jpg"});
}

TEST_F(ConvertFileTest, ExtraneousBytesBetweenMarkersAreAccepted) {
    // Cameras often leave a few stray bytes after a marker segment; libjpeg only warns.
    Bytes jpeg = Photo(64, 48);
    // The two big-endian bytes at offsets 4 and 5 give the APP0 length, which counts itself but
    // not the marker. The segment starts at 2, so it ends at 4 + length: a length of 16 ends it at
    // 20.
    const std::size_t afterApp0 = 4 + (jpeg[4] << 8 | jpeg[5]);
    // These checks make sure the marker at offsets 2 and 3 is APP0 before its length is trusted.
    ASSERT_EQ(jpeg[2], 0xFF);
    ASSERT_EQ(jpeg[3], 0xE0);
    // The three stray bytes do not start with 0xFF, so they form no marker.
    jpeg.insert(jpeg.begin() + afterApp0, {0x00, 0x12, 0x34});
    test::WriteFileBytes(in + "/a.jpg", jpeg);
    const Status status = ConvertOneImage(in + "/a.jpg", out + "/a.jpg", 32);
    EXPECT_TRUE(status.ok()) << status.Reason();
    EXPECT_EQ(Names(out), std::vector<std::string>{"a.jpg"});
}

TEST_F(ConvertFileTest, MissingTargetFolderCannotBeWrittenAndIsNotCreated) {
    test::WriteFileBytes(in + "/a.jpg", Photo(64, 48));
    // The missing folder is not created, so out stays empty.
    const Status status = ConvertOneImage(in + "/a.jpg", out + "/missing/a.jpg", 32);
    EXPECT_EQ(status.failure, Failure::CannotWrite) << status.Reason();
    EXPECT_TRUE(Names(out).empty());
}

TEST_F(ConvertFileTest, TargetThatIsTheSourceThroughALinkedFolderIsLeftAlone) {
    const Bytes original = Photo(64, 48);
    test::WriteFileBytes(in + "/a.jpg", original);
    // The link points at in, so dir/link/a.jpg is the source file itself under another path.
    fs::create_directory_symlink(in, dir / "link");
    const Status status = ConvertOneImage(in + "/a.jpg", dir / "link/a.jpg", 32);
    EXPECT_EQ(status.failure, Failure::TargetIsSource) << status.Reason();
    EXPECT_EQ(test::ReadFileBytes(in + "/a.jpg"), original);
    // The source folder holds only a.jpg, so no temporary was left next to it.
    EXPECT_EQ(Names(in), std::vector<std::string>{"a.jpg"}) << "a temporary was left behind";
}

TEST_F(ConvertFileTest, VeryLongNameStillGetsATemporaryFile) {
    // A temporary name made by adding to this name could run past a 255-byte name limit. The copy
    // must still appear under its full name, with nothing else left beside it.
    const std::string name = std::string(250, 'n') + ".jpg";  // 254 bytes, near the name limit
    test::WriteFileBytes(in + "/a.jpg", Photo(64, 48));
    const Status status = ConvertOneImage(in + "/a.jpg", out + "/" + name, 32);
    EXPECT_TRUE(status.ok()) << status.Reason();
    EXPECT_EQ(Names(out), std::vector<std::string>{name});
}

}  // namespace
}  // namespace zentavo
