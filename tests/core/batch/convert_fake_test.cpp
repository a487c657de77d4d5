// The conversion and the batch on the in-memory file system: what is read, what is written with
// which dates, what a re-run leaves alone on file systems that keep coarse times, and how a copy
// that cannot be written fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/convert.h"
#include "batch/copy_record.h"
#include "support/fake_file_system.h"
#include "platform/path_syntax.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

using test::Bytes;
using test::MakePhoto;
using test::FakeFileSystem;

constexpr FileTime kTaken{1600000000, 123456789};

TEST(ConvertOnFakeTest, WritesTheCopyWithTheSourceDatesAndRecord) {
    FakeFileSystem fs;
    fs.AddFile("/in/a.jpg", MakePhoto(300, 200), kTaken);
    fs.AddFolder("/in/150");
    const Status status = ConvertOneImage("/in/a.jpg", "/in/150/a.jpg", 150, {.copy = {.quality = 80}}, nullptr, fs);
    ASSERT_TRUE(status.ok()) << status.Reason();
    EXPECT_EQ(fs.writes, std::vector<std::string>{"/in/150/a.jpg"});
    test::Decoded copy;
    const Bytes bytes = fs.Contents("/in/150/a.jpg");
    ASSERT_TRUE(test::DecodeJpeg(bytes, &copy));
    EXPECT_EQ(copy.width, 150);
    EXPECT_EQ(copy.height, 100);
    EXPECT_EQ(fs.StampOf("/in/150/a.jpg").modified, kTaken);
    std::string record;
    ASSERT_TRUE(FindCopyRecord(bytes.data(), bytes.size(), &record));
    EXPECT_EQ(record, CopyRecordFor(fs.StampOf("/in/a.jpg"), {.maxSide = 150, .quality = 80}));
    EXPECT_EQ(fs.Contents("/in/a.jpg"), MakePhoto(300, 200));  // the source is only read
}

struct StepCase {
    const char* name;
    std::int64_t step;  // the copy's times are kept to this many nanoseconds
};

class RerunOnFakeTest : public ::testing::TestWithParam<StepCase> {};

// Whatever the target keeps of the dates, an unchanged re-run writes nothing; a changed source
// is made again.
TEST_P(RerunOnFakeTest, UnchangedRerunWritesNothing) {
    FakeFileSystem fs;
    fs.SetTimeStep(GetParam().step);
    fs.AddFile("/in/a.jpg", MakePhoto(64, 48), kTaken);
    fs.AddFolder("/out");
    bool upToDate = true;
    ASSERT_TRUE(ConvertOneImage("/in/a.jpg", "/out/a.jpg", 32, {}, &upToDate, fs).ok());
    EXPECT_FALSE(upToDate);
    ASSERT_TRUE(ConvertOneImage("/in/a.jpg", "/out/a.jpg", 32, {}, &upToDate, fs).ok());
    EXPECT_TRUE(upToDate);
    EXPECT_EQ(fs.writes.size(), 1u);

    fs.AddFile("/in/b.jpg", MakePhoto(64, 48), {kTaken.seconds + 60, 0});
    fs.writes.clear();
    ASSERT_TRUE(ConvertOneImage("/in/b.jpg", "/out/a.jpg", 32, {}, &upToDate, fs).ok());
    EXPECT_FALSE(upToDate);
    EXPECT_EQ(fs.writes, std::vector<std::string>{"/out/a.jpg"});
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RerunOnFakeTest,
                         ::testing::Values(StepCase{"Nanoseconds", 1}, StepCase{"Ntfs", 100},
                                           StepCase{"ExFat", 10000000}, StepCase{"Fat", 2000000000}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WriteFailureCase {
    const char* name;
    const char* target;  // of the first of two copies; the second goes to /out/big/a.jpg
    Failure failure;
};

class WriteFailureOnFakeTest : public ::testing::TestWithParam<WriteFailureCase> {};

// A copy that cannot be written fails with its reason and leaves the old one as it was; the
// other copy of the same decode is still written.
TEST_P(WriteFailureOnFakeTest, FailsThatCopyOnly) {
    FakeFileSystem fs;
    fs.AddFile("/in/a.jpg", MakePhoto(64, 48), kTaken);
    fs.AddFolder("/out/small");
    fs.AddFolder("/out/big");
    fs.AddFolderLink("/out/link", "/in");
    fs.AddFile("/out/small/held.jpg", Bytes{1, 2, 3});
    fs.MakeUnwritable("/out/small/held.jpg");
    const Status status =
        ConvertToCopies("/in/a.jpg", {{GetParam().target, 16}, {"/out/big/a.jpg", 32}}, {}, nullptr, fs);
    EXPECT_EQ(status.failure, GetParam().failure);
    EXPECT_EQ(fs.writes, std::vector<std::string>{"/out/big/a.jpg"});
    EXPECT_EQ(fs.Contents("/in/a.jpg"), MakePhoto(64, 48));
    EXPECT_EQ(fs.Contents("/out/small/held.jpg"), (Bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WriteFailureOnFakeTest,
    ::testing::Values(WriteFailureCase{"HeldByAnotherProgram", "/out/small/held.jpg", Failure::CannotWrite},
                      WriteFailureCase{"FolderMissing", "/out/gone/a.jpg", Failure::CannotWrite},
                      WriteFailureCase{"TargetIsTheSourceThroughALink", "/out/link/a.jpg", Failure::TargetIsSource}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertOnFakeTest, SourcesThatCannotBeReadFailWithTheirReason) {
    FakeFileSystem fs;
    fs.AddFolder("/in/folder.jpg");
    fs.AddFile("/in/text.jpg", Bytes{'h', 'i'});
    fs.AddFolder("/out");
    EXPECT_EQ(ConvertOneImage("/in/none.jpg", "/out/a.jpg", 32, {}, nullptr, fs).failure, Failure::CannotOpen);
    EXPECT_EQ(ConvertOneImage("/in/folder.jpg", "/out/a.jpg", 32, {}, nullptr, fs).failure, Failure::NotRegularFile);
    EXPECT_EQ(ConvertOneImage("/in/text.jpg", "/out/a.jpg", 32, {}, nullptr, fs).failure, Failure::NotJpeg);
    EXPECT_TRUE(fs.writes.empty());
}

// The whole batch runs on the fake: the tree is mirrored, every copy written once, and the
// machine's memory is asked of the file system, not of the machine.
TEST(BatchOnFakeTest, MirrorsTheDropAndARerunWritesNothing) {
    FakeFileSystem fs;
    fs.memory = {1ULL << 30, 0};
    fs.AddFile("/s/Job/a.jpg", MakePhoto(64, 48), kTaken);
    fs.AddFile("/s/Job/day2/b.JPG", MakePhoto(48, 64), kTaken);
    BatchProgress progress;
    BatchOptions options;
    options.jobs = 2;
    BatchResult result = RunBatch({"/s/Job"}, "32", progress, options, fs);
    EXPECT_EQ(result.converted, 2u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(result.outputRoots, std::vector<std::string>{JoinPath("/s", "32")});
    EXPECT_TRUE(fs.IsFolder("/s/32/Job/day2"));
    test::Decoded copy;
    ASSERT_TRUE(test::DecodeJpeg(fs.Contents("/s/32/Job/day2/b.JPG"), &copy));
    EXPECT_EQ(copy.width, 24);
    EXPECT_EQ(copy.height, 32);

    fs.writes.clear();
    result = RunBatch({"/s/Job"}, "32", progress, options, fs);
    EXPECT_EQ(result.upToDate, 2u);
    EXPECT_TRUE(fs.writes.empty());
}

struct OutputLinkCase {
    const char* name;
    const char* link;    // a link to a folder, made before the run
    const char* target;  // the folder it leads to
    std::vector<std::string> writes;    // the copies written, as named, with "/"
    std::vector<std::string> reported;  // every failure as "path: reason", with "/"
};

class OutputLinkOnFakeTest : public ::testing::TestWithParam<OutputLinkCase> {};

// Links in the output tree on every platform (Windows has them as reparse points): the output root
// may be one and links that stay inside it are followed, but nothing is written through one that
// leads out of the root, neither a copy nor a folder.
TEST_P(OutputLinkOnFakeTest, NothingIsWrittenOutsideTheOutputRoot) {
    const OutputLinkCase& c = GetParam();
    FakeFileSystem fs;
    fs.AddFile("/s/Job/a.jpg", MakePhoto(64, 48), kTaken);
    fs.AddFile("/s/Job/day2/b.jpg", MakePhoto(48, 64), kTaken);
    fs.AddFile("/elsewhere/a.jpg", {1, 2, 3});
    if (!fs.IsFolder(c.target)) fs.AddFolder(c.target);
    fs.AddFolderLink(c.link, c.target);
    BatchProgress progress;
    const BatchResult result = RunBatch({"/s/Job"}, "32", progress, {}, fs);
    std::vector<std::string> reported;
    for (const BatchFailure& f : result.failures) reported.push_back(test::Slashed(f.path + ": " + f.status.Reason()));
    EXPECT_EQ(reported, c.reported);
    std::vector<std::string> writes = test::Slashed(fs.writes);
    std::sort(writes.begin(), writes.end());  // the workers finish in any order
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(fs.Contents("/elsewhere/a.jpg"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(fs.IsFolder("/elsewhere/day2"));
}

INSTANTIATE_TEST_SUITE_P(
    Links, OutputLinkOnFakeTest,
    ::testing::Values(
        OutputLinkCase{"TheRoot", "/s/32", "/elsewhere", {"/s/32/Job/a.jpg", "/s/32/Job/day2/b.jpg"}, {}},
        OutputLinkCase{"InsideTheRoot", "/s/32/Job", "/s/32/Kept", {"/s/32/Job/a.jpg", "/s/32/Job/day2/b.jpg"}, {}},
        OutputLinkCase{"OutOfTheRoot", "/s/32/Job", "/elsewhere", {},
                       {"/s/32/Job: link to a folder outside the output folder, copies not written (/elsewhere)",
                        "/s/Job/a.jpg: link to a folder outside the output folder, copies not written (/s/32/Job)",
                        "/s/Job/day2/b.jpg: link to a folder outside the output folder, copies not written (/s/32/Job)"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentavo
