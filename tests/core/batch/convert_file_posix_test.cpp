// ConvertOneImage on the real POSIX disk: a target reached through a linked folder, and the
// source dates to the nanosecond.
#include "batch/convert.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::MakePhoto;

// Each test gets a fresh temporary folder with empty in and out folders beneath it; members are
// built in declaration order, so dir must stay above in and out, which call dir.MakeDir on it.
class ConvertFilePosixTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string in = dir.MakeDir("in");
    std::string out = dir.MakeDir("out");
};

// The link dir/link leads to in, so dir/link/a.jpg names the source itself: the conversion must
// see this and fail with TargetIsSource, leaving the photo's bytes unchanged and no temporary file
// in its folder.
TEST_F(ConvertFilePosixTest, TargetThatIsTheSourceThroughALinkedFolderIsLeftAlone) {
    const Bytes original = MakePhoto(64, 48);
    test::WriteFileBytes(in + "/a.jpg", original);
    fs::create_directory_symlink(in, dir / "link");
    const Status status = ConvertOneImage(in + "/a.jpg", dir / "link/a.jpg", 32);
    EXPECT_EQ(status.failure, Failure::TargetIsSource) << status.Reason();
    EXPECT_EQ(test::ReadFileBytes(in + "/a.jpg"), original);
    EXPECT_EQ(test::FolderNames(in), std::vector<std::string>{"a.jpg"}) << "a temporary was left behind";
}

TEST_F(ConvertFilePosixTest, TheCopyCarriesTheSourceDates) {
    test::WriteFileBytes(in + "/a.jpg", MakePhoto(64, 48));
    // utimensat takes the access time first and the modification time second; the two values
    // differ, so a copy that swapped them would fail the checks below.
    const struct timespec times[2] = {{1650000000, 987654321}, {1600000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, (in + "/a.jpg").c_str(), times, 0), 0);
    struct stat source;
    // The access time is read back here rather than taken from times[0], so the copy is compared
    // with what the source actually has when the conversion starts.
    ASSERT_EQ(stat((in + "/a.jpg").c_str(), &source), 0);  // the dates the conversion will see
    ASSERT_TRUE(ConvertOneImage(in + "/a.jpg", out + "/a.jpg", 32).ok());
    struct stat copy;
    ASSERT_EQ(stat((out + "/a.jpg").c_str(), &copy), 0);
    // The modification time must match to the nanosecond, as set above.
    EXPECT_EQ(copy.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(copy.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(copy.st_atim.tv_sec, source.st_atim.tv_sec);
    EXPECT_EQ(copy.st_atim.tv_nsec, source.st_atim.tv_nsec);
}

}  // namespace
}  // namespace zentavo
