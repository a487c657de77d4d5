// The batch run on real folder trees: scan, output tree, conversion, progress and failures (link
// cycles and byte names on POSIX in batch_posix_test.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_run.h"
#include "support/fake_file_system.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;

// Records what the batch reports and catches overlapping or skipped progress calls.
class RecordingProgress : public BatchProgress {
public:
    void OnStart(std::size_t total) override { starts.push_back(total); }
    void OnImageDone(std::size_t finished, const std::string& source, const Status&) override {
        if (inside.exchange(true)) overlapped = true;
        if (finished != done.size() + 1) skipped = true;
        done.push_back(source);
        inside = false;
    }
    std::vector<std::size_t> starts;
    Strings done;
    std::atomic<bool> inside{false};
    bool overlapped = false;
    bool skipped = false;
};

// Real disk access that also remembers every folder creation, in order.
class RecordingFileSystem : public test::ForwardingFileSystem {
public:
    Status MakeFolder(const std::string& path, bool* alreadyExists) override {
        creates.push_back(path);
        return ForwardingFileSystem::MakeFolder(path, alreadyExists);
    }
    Strings creates;
};

// Every file, folder and link below `dir` (links not followed), with file contents.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (auto it = stdfs::recursive_directory_iterator(dir); it != stdfs::recursive_directory_iterator(); ++it) {
        const std::string rel = stdfs::relative(it->path(), dir).generic_string();
        if (it->is_symlink()) {
            tree[rel] = "link:" + stdfs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            tree[rel] = "folder";
        } else {
            const test::Bytes bytes = test::ReadFileBytes(it->path().string());
            tree[rel] = std::string(bytes.begin(), bytes.end());
        }
    }
    return tree;
}

bool Exists(const std::string& path) { return SystemFileSystem().StatNoFollow(path).exists(); }

class BatchTest : public ::testing::Test {
protected:
    // A JPEG of the given size at `relative` below the temp folder; returns its full path.
    std::string Photo(const std::string& relative, int width = 64, int height = 48) {
        return test::WritePhoto(tmp, relative, width, height);
    }

    // Width and height of the JPEG at `path`, or 0x0 when it cannot be decoded.
    std::pair<int, int> SizeOf(const std::string& path) {
        test::Decoded decoded;
        if (!Exists(path) || !test::DecodeJpeg(test::ReadFileBytes(path), &decoded)) return {0, 0};
        return {decoded.width, decoded.height};
    }

    BatchResult Run(const Strings& dropped, const std::string& text, int jobs = 0) {
        BatchOptions options;
        options.jobs = jobs;
        return RunBatch(dropped, text, progress, options, fs);
    }

    static Strings FailedPaths(const BatchResult& result) {
        Strings paths;
        for (const BatchFailure& f : result.failures) paths.push_back(f.path);
        return paths;
    }

    test::TempDir tmp;
    RecordingProgress progress;
    RecordingFileSystem fs;
};

TEST_F(BatchTest, WorkedExampleWeddingFolder) {
    const std::string a = Photo("Studio/2017/Wedding/A.JPG", 2000, 1500);
    const std::string b = Photo("Studio/2017/Wedding/Album/b.jpeg", 1500, 2000);
    const auto sources = Snapshot(tmp / "Studio/2017/Wedding");

    const BatchResult result = Run({tmp / "Studio/2017/Wedding"}, "1000");

    const std::string root = tmp / "Studio/2017/1000";
    EXPECT_EQ(result.outcome, BatchOutcome::Ran);
    EXPECT_EQ(test::Slashed(result.outputRoot), test::Slashed(root));
    EXPECT_EQ(result.maxSide, 1000);
    EXPECT_EQ(result.imagesFound, 2u);
    EXPECT_EQ(result.converted, 2u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(test::Slashed(fs.creates), test::Slashed(Strings{root, root + "/Wedding", root + "/Wedding/Album"}));
    EXPECT_EQ(SizeOf(root + "/Wedding/A.JPG"), std::make_pair(1000, 750));
    EXPECT_EQ(SizeOf(root + "/Wedding/Album/b.jpeg"), std::make_pair(750, 1000));
    EXPECT_EQ(progress.starts, std::vector<std::size_t>{2});
    EXPECT_EQ(progress.done.size(), 2u);
    EXPECT_EQ(Snapshot(tmp / "Studio/2017/Wedding"), sources);
}

TEST_F(BatchTest, SingleFileLandsInTheRootBesideIt) {
    Photo("Shots/x.jpg", 1600, 1200);
    const BatchResult result = Run({tmp / "Shots/x.jpg"}, "800");
    EXPECT_EQ(result.outcome, BatchOutcome::Ran);
    EXPECT_EQ(test::Slashed(result.outputRoot), test::Slashed(tmp / "Shots/800"));
    EXPECT_EQ(test::Slashed(fs.creates), test::Slashed(Strings{tmp / "Shots/800"}));
    EXPECT_EQ(SizeOf(tmp / "Shots/800/x.jpg"), std::make_pair(800, 600));
}

struct TextCase {
    const char* name;
    const char* text;
    const char* rootName;  // "" when nothing may be written
};

class BatchSizeTextTest : public BatchTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(BatchSizeTextTest, ReadsTheSizeTextLikeTheSizeBox) {
    Photo("Shots/x.jpg", 1600, 1200);
    const auto before = Snapshot(tmp.path());
    const BatchResult result = Run({tmp / "Shots/x.jpg"}, GetParam().text);
    const std::string rootName = GetParam().rootName;
    if (rootName.empty()) {
        EXPECT_EQ(result.outcome, BatchOutcome::MaxSideNotPositive);
        EXPECT_TRUE(result.outputRoot.empty());
        EXPECT_TRUE(progress.starts.empty());
        EXPECT_EQ(Snapshot(tmp.path()), before);
    } else {
        EXPECT_EQ(result.outcome, BatchOutcome::Ran);
        EXPECT_EQ(test::Slashed(result.outputRoot), test::Slashed(tmp / ("Shots/" + rootName)));
        EXPECT_EQ(result.converted, 1u);
        EXPECT_TRUE(Exists(tmp / ("Shots/" + rootName + "/x.jpg")));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, BatchSizeTextTest,
                         ::testing::Values(TextCase{"LeadingSpace", " 800", "800"},
                                           TextCase{"Suffix", "800px", "800"}, TextCase{"Plus", "+800", "800"},
                                           TextCase{"Empty", "", ""}, TextCase{"Letters", "abc", ""},
                                           TextCase{"Zero", "0", ""}, TextCase{"Negative", "-5", ""},
                                           TextCase{"Huge", "99999999999", "2147483647"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchTest, HugeMaxSideNeverEnlarges) {
    Photo("Shots/x.jpg", 64, 48);
    Run({tmp / "Shots/x.jpg"}, "99999999999");
    EXPECT_EQ(SizeOf(tmp / "Shots/2147483647/x.jpg"), std::make_pair(64, 48));
}

TEST_F(BatchTest, NoJpegCreatesNothingAndLeavesTheSizeUnread) {
    tmp.WriteFile("W/notes.txt", "text");
    tmp.WriteFile("W/x.jpe", "text");
    const auto before = Snapshot(tmp.path());
    const BatchResult result = Run({tmp / "W", tmp / "missing.png"}, "1000");
    EXPECT_EQ(result.outcome, BatchOutcome::NoImages);
    EXPECT_EQ(result.maxSide, 0);
    EXPECT_TRUE(fs.creates.empty());
    EXPECT_TRUE(progress.starts.empty());
    EXPECT_EQ(Snapshot(tmp.path()), before);
}

TEST_F(BatchTest, SeveralItemsFromOneFolder) {
    Photo("S/a.jpg");
    Photo("S/W/c.jpg");
    tmp.WriteFile("S/notes.txt", "text");
    const BatchResult result = Run({tmp / "S/a.jpg", tmp / "S/W", tmp / "S/notes.txt"}, "1000");
    EXPECT_EQ(result.imagesFound, 2u);
    EXPECT_EQ(result.converted, 2u);
    EXPECT_TRUE(Exists(tmp / "S/1000/a.jpg"));
    EXPECT_TRUE(Exists(tmp / "S/1000/W/c.jpg"));
    EXPECT_FALSE(Exists(tmp / "S/1000/notes.txt"));
}

// A file dropped from a subfolder of the base folder keeps its place; its folder is made for it.
TEST_F(BatchTest, FilesFromASubfolderOfTheBaseFolderKeepTheirPlace) {
    Photo("S/a.jpg");
    Photo("S/W/Day1/b.jpg");
    const BatchResult result = Run({tmp / "S/a.jpg", tmp / "S/W/Day1/b.jpg"}, "1000");
    EXPECT_EQ(result.converted, 2u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_TRUE(Exists(tmp / "S/1000/a.jpg"));
    EXPECT_TRUE(Exists(tmp / "S/1000/W/Day1/b.jpg"));
}

// The same folder twice, or a folder with one of its subfolders: listed and converted twice
// onto the same targets, which is safe.
TEST_F(BatchTest, OverlappingDropsConvertTwiceOntoTheSameTargets) {
    Photo("S/W/a.jpg");
    Photo("S/W/Sub/b.jpg");
    const BatchResult result = Run({tmp / "S/W", tmp / "S/W", tmp / "S/W/Sub"}, "1000");
    EXPECT_EQ(result.imagesFound, 5u);
    EXPECT_EQ(result.converted + result.upToDate, 5u);  // a copy written first is up to date later
    EXPECT_EQ(progress.starts, std::vector<std::size_t>{5});
    Strings names;  // and no temporary left behind by the concurrent writes of one target
    for (const auto& [rel, content] : Snapshot(tmp / "S/1000")) names.push_back(rel);
    EXPECT_EQ(names, (Strings{"W", "W/Sub", "W/Sub/b.jpg", "W/a.jpg"}));
}

TEST_F(BatchTest, AFileWhereATargetFolderShouldBeIsReportedAndKept) {
    Photo("S/W/a.jpg");
    const std::string b = Photo("S/W/Album/b.jpg");
    const std::string blocker = tmp.WriteFile("S/1000/W/Album", "keep me");
    const BatchResult result = Run({tmp / "S/W"}, "1000");
    EXPECT_EQ(result.outcome, BatchOutcome::Ran);
    EXPECT_EQ(result.converted, 1u);
    ASSERT_EQ(test::Slashed(FailedPaths(result)), test::Slashed(Strings{blocker, b}));
    EXPECT_EQ(result.failures[0].status.failure, Failure::CannotCreateFolder);
    EXPECT_EQ(result.failures[0].kind, FailureKind::TargetFolderNotCreated);
    EXPECT_EQ(result.failures[1].kind, FailureKind::ImageNotReduced);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(Snapshot(tmp / "S/1000").at("W/Album"), "keep me");
    EXPECT_TRUE(Exists(tmp / "S/1000/W/a.jpg"));
}

// Items gathered from other folders land directly in the output root, like the first folder's
// items; an image of a dropped folder goes to that folder's counterpart, and nothing is written
// outside the output root. An item that adds nothing (a text file) changes nobody's place.
TEST_F(BatchTest, ItemsFromOtherFoldersGoBesideTheFirstOnes) {
    Photo("a/b/W/w.jpg");
    Photo("x/Other/c.jpg");
    Photo("x/Other/sub/d.jpg");
    Photo("x/y/z.jpg");
    const auto outside = Snapshot(tmp / "x");
    const BatchResult result = Run({tmp / "a/b/W", tmp / "x/notes.txt", tmp / "x/Other", tmp / "x/y/z.jpg"}, "1000");
    EXPECT_EQ(result.converted, 4u);
    EXPECT_TRUE(result.failures.empty());
    Strings names;
    for (const auto& [rel, content] : Snapshot(tmp / "a/b/1000")) names.push_back(rel);
    EXPECT_EQ(names, (Strings{"Other", "Other/c.jpg", "Other/sub", "Other/sub/d.jpg", "W", "W/w.jpg", "z.jpg"}));
    EXPECT_EQ(Snapshot(tmp / "x"), outside);
}

// Dropping S/W/.. would map S/x.jpg onto S/W/1000/../x.jpg, which is the source S/W/x.jpg.
TEST_F(BatchTest, TargetsClimbingOutOfTheOutputRootAreRefused) {
    Photo("S/x.jpg");
    Photo("S/W/x.jpg", 32, 24);
    const auto before = Snapshot(tmp / "S");
    const BatchResult result = Run({tmp / "S/W/.."}, "1000");
    EXPECT_EQ(result.converted, 0u);
    ASSERT_FALSE(result.failures.empty());
    for (const BatchFailure& f : result.failures) EXPECT_EQ(f.status.failure, Failure::OutsideOutputRoot) << f.path;
    auto after = Snapshot(tmp / "S");
    after.erase("W/1000");
    EXPECT_EQ(after, before);
}

// An earlier output folder holding a source: S/x.jpg would be written onto S/1000/x.jpg, which
// is itself a source of this drop.
TEST_F(BatchTest, NeverWritesOntoAnotherSourceOfTheDrop) {
    Photo("S/x.jpg", 200, 100);
    Photo("S/1000/x.jpg", 64, 48);
    const auto before = Snapshot(tmp / "S");
    const BatchResult result = Run({tmp / "S/x.jpg", tmp / "S/1000/x.jpg"}, "1000");
    ASSERT_EQ(test::Slashed(FailedPaths(result)), test::Slashed(Strings{tmp / "S/x.jpg"}));
    EXPECT_EQ(result.failures[0].status.failure, Failure::TargetIsSource);
    EXPECT_EQ(result.converted, 1u);
    auto after = Snapshot(tmp / "S");
    EXPECT_EQ(after.erase("1000/1000"), 1u);
    EXPECT_EQ(after.erase("1000/1000/x.jpg"), 1u);
    EXPECT_EQ(after, before);
}

class BatchJobsTest : public BatchTest, public ::testing::WithParamInterface<int> {};

// Many images on several workers: every image reported once, one call at a time, counting up by
// one; failures in list order; sources untouched.
TEST_P(BatchJobsTest, ProgressIsSerialAndComplete) {
    Strings expected;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "S/W/" + std::to_string(i) + ".jpg";
        if (i % 5 == 2) {
            expected.push_back(tmp.WriteFile(name, "not a jpeg"));
        } else {
            Photo(name, 120, 90);
        }
    }
    const auto before = Snapshot(tmp / "S/W");
    const BatchResult result = Run({tmp / "S/W"}, "50", GetParam());
    EXPECT_EQ(progress.done.size(), 12u);
    EXPECT_FALSE(progress.overlapped);
    EXPECT_FALSE(progress.skipped);
    EXPECT_EQ(result.converted, 10u);
    Strings failed = test::Slashed(FailedPaths(result));
    expected = test::Slashed(expected);
    std::sort(expected.begin(), expected.end());
    Strings sortedFailed = failed;
    std::sort(sortedFailed.begin(), sortedFailed.end());
    EXPECT_EQ(sortedFailed, expected);
    EXPECT_EQ(Snapshot(tmp / "S/W"), before);
}

INSTANTIATE_TEST_SUITE_P(Jobs, BatchJobsTest, ::testing::Values(1, 4, 0),
                         [](const auto& info) { return "Jobs" + std::to_string(info.param); });

// Real disk access that holds the workers' look-up of one path until Open (at most 20 s), so the
// image behind it finishes after the others on any machine.
class GateFileSystem : public RecordingFileSystem {
public:
    explicit GateFileSystem(std::string held) : held_(std::move(held)) {}
    FileStamp Stat(const std::string& path) override {
        if (test::Slashed(path) == test::Slashed(held_)) {
            std::unique_lock<std::mutex> lock(mutex_);
            opened_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
        }
        return RecordingFileSystem::Stat(path);
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    const std::string held_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Opens the gate once `source` is done.
class OpenGateWhenDone : public RecordingProgress {
public:
    OpenGateWhenDone(GateFileSystem& gate, std::string source) : gate_(gate), source_(std::move(source)) {}
    void OnImageDone(std::size_t finished, const std::string& source, const Status& status) override {
        RecordingProgress::OnImageDone(finished, source, status);
        if (source == source_) gate_.Open();
    }

private:
    GateFileSystem& gate_;
    const std::string source_;
};

// On two workers the first image is held back until the second has failed: the failures still
// keep the list order.
TEST_F(BatchTest, FailuresKeepListOrderWhateverFinishesFirst) {
    const std::string first = tmp.WriteFile("S/a.jpg", "not a jpeg either");
    const std::string second = tmp.WriteFile("S/b.jpg", "not a jpeg");
    tmp.MakeDir("S/100");  // an existing root: the workers look up each target first
    GateFileSystem gate(tmp / "S/100/a.jpg");
    OpenGateWhenDone opener(gate, second);
    BatchOptions options;
    options.jobs = 2;
    const BatchResult result = RunBatch({first, second}, "100", opener, options, gate);
    EXPECT_EQ(opener.done, (Strings{second, first}));
    EXPECT_EQ(FailedPaths(result), (Strings{first, second}));
}

// Disk access that throws from the workers' look-up of a target in an existing output root.
class ThrowingFileSystem : public RecordingFileSystem {
public:
    explicit ThrowingFileSystem(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
    FileStamp Stat(const std::string& path) override {
        if (test::Slashed(path).find("/1000/") != std::string::npos) thrower_();
        return RecordingFileSystem::Stat(path);
    }

private:
    std::function<void()> thrower_;
};

struct ThrowCase {
    const char* name;
    std::function<void()> thrower;
    Failure expected;
    const char* detail;
};

class BatchThrowTest : public BatchTest, public ::testing::WithParamInterface<ThrowCase> {};

// An exception in a conversion fails that image with an honest reason; the batch goes on.
TEST_P(BatchThrowTest, AnExceptionFailsTheImageWithItsReason) {
    Photo("S/x.jpg");
    tmp.MakeDir("S/1000");  // an existing root: the workers look up each target first
    ThrowingFileSystem throwing(GetParam().thrower);
    const BatchResult result = RunBatch({tmp / "S/x.jpg"}, "1000", progress, {}, throwing);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].kind, FailureKind::ImageNotReduced);
    EXPECT_EQ(result.failures[0].status.failure, GetParam().expected);
    EXPECT_EQ(result.failures[0].status.detail, GetParam().detail);
    EXPECT_EQ(result.failed, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, BatchThrowTest,
    ::testing::Values(ThrowCase{"OutOfMemory", [] { throw std::bad_alloc(); }, Failure::TooLarge, "out of memory"},
                      ThrowCase{"Other", [] { throw std::runtime_error("lookup broke"); }, Failure::Unexpected,
                                "lookup broke"}),
    [](const auto& info) { return std::string(info.param.name); });

// Requests the stop when the batch starts (image 0) or when image `at` is done.
class StopAtImage : public RecordingProgress {
public:
    explicit StopAtImage(std::size_t at) : at_(at) {}
    void OnStart(std::size_t total) override {
        RecordingProgress::OnStart(total);
        if (at_ == 0) source.request_stop();
    }
    void OnImageDone(std::size_t finished, const std::string& image, const Status& status) override {
        RecordingProgress::OnImageDone(finished, image, status);
        if (finished == at_) source.request_stop();
    }
    std::stop_source source;

private:
    std::size_t at_;
};

struct StopCase {
    const char* name;
    std::size_t at;        // see StopAtImage
    int jobs;
    std::size_t maxDone;   // images handled at most: the one that stopped it and those in flight
};

class BatchStopTest : public BatchTest, public ::testing::WithParamInterface<StopCase> {};

// A batch stopped part-way: images in flight finish, no other starts, only complete copies and no
// temporary exist, and the counts add up.
TEST_P(BatchStopTest, StopsCleanlyAndCountsWhatIsLeft) {
    const StopCase& c = GetParam();
    constexpr std::size_t kImages = 16;
    for (std::size_t i = 0; i < kImages; ++i) {
        if (i == 1) tmp.WriteFile("S/W/01.jpg", "not a jpeg");
        else Photo("S/W/" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg", 1200, 900);
    }
    StopAtImage stopper(c.at);
    BatchOptions options;
    options.jobs = c.jobs;
    options.stop = stopper.source.get_token();

    const BatchResult result = RunBatch({tmp / "S/W"}, "100", stopper, options, fs);

    EXPECT_EQ(result.outcome, BatchOutcome::Ran);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.imagesFound, kImages);
    EXPECT_EQ(result.converted + result.failed + result.notStarted, kImages);
    EXPECT_EQ(stopper.done.size(), result.converted + result.failed);
    EXPECT_GE(stopper.done.size(), c.at);
    EXPECT_LE(stopper.done.size(), c.maxDone);
    EXPECT_EQ(result.failures.size(), result.failed);
    if (c.at == 0) {
        EXPECT_TRUE(fs.creates.empty()) << "a folder was created after the stop";
        EXPECT_TRUE(result.outputRoot.empty());
        EXPECT_FALSE(Exists(tmp / "S/100"));
        return;
    }
    std::size_t copies = 0;
    for (const auto& [rel, content] : Snapshot(tmp / "S/100")) {
        if (content == "folder") continue;
        EXPECT_NE(rel.substr(rel.rfind('/') + 1)[0], '.') << "a temporary is left: " << rel;
        EXPECT_EQ(SizeOf(tmp / ("S/100/" + rel)).first, 100) << rel << " is not a complete copy";
        ++copies;
    }
    EXPECT_EQ(copies, result.converted);

    // The same drop again makes just the rest: the copies made are left alone, the not-a-JPEG
    // fails again.
    BatchProgress quiet;
    const BatchResult rerun = RunBatch({tmp / "S/W"}, "100", quiet, {}, fs);
    EXPECT_FALSE(rerun.stopped);
    EXPECT_EQ(rerun.upToDate, result.converted);
    EXPECT_EQ(rerun.failed, 1u);
    EXPECT_EQ(rerun.converted, kImages - result.converted - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Points, BatchStopTest,
    ::testing::Values(StopCase{"BeforeTheFirstFolder", 0, 4, 0}, StopCase{"BetweenImages", 5, 1, 5},
                      StopCase{"WithImagesInFlight", 1, 4, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed and an up-to-date image finish before the stop: they count as such, not as not started.
TEST_F(BatchTest, AStopCountsEveryImageThatFinished) {
    const std::string upToDate = Photo("S/done.jpg");
    ASSERT_EQ(Run({upToDate}, "100").converted, 1u);
    const Strings dropped = {tmp.WriteFile("S/bad.jpg", "not a jpeg"), upToDate, Photo("S/new1.jpg"),
                             Photo("S/new2.jpg"), Photo("S/new3.jpg")};
    StopAtImage stopper(3);
    BatchOptions options;
    options.jobs = 1;
    options.stop = stopper.source.get_token();
    const BatchResult result = RunBatch(dropped, "100", stopper, options, fs);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.imagesFound, 5u);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(result.upToDate, 1u);
    EXPECT_EQ(result.converted, 1u);
    EXPECT_EQ(result.notStarted, 2u);
}

// A stop requested before the batch begins ends the scan at once: nothing listed, nothing made.
TEST_F(BatchTest, AStopBeforeTheScanListsNothing) {
    Photo("S/W/a.jpg");
    std::stop_source source;
    source.request_stop();
    BatchOptions options;
    options.stop = source.get_token();
    const BatchResult result = RunBatch({tmp / "S/W"}, "1000", progress, options, fs);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.outcome, BatchOutcome::NoImages);
    EXPECT_TRUE(fs.creates.empty());
    EXPECT_TRUE(progress.starts.empty());
}

// Dropping "/" itself: base folder "", output root "/1000", paths below it keep their "//".
TEST(BatchRootDropTest, DroppingTheRootFollowsTheByteRules) {
    test::FakeFileSystem fs;
    fs.AddFile("/bin/x.jpg");
    fs.AddFolder("/etc");
    RecordingProgress progress;
    const BatchResult result = RunBatch({"/"}, "1000", progress, {}, fs);
    EXPECT_EQ(test::Slashed(result.outputRoot), "/1000");
    EXPECT_EQ(test::Slashed(fs.creates), (Strings{"/1000", "/1000//bin", "/1000//etc"}));
    EXPECT_EQ(test::Slashed(progress.done), Strings{"//bin/x.jpg"});
}

// A folder that cannot be read is reported ahead of everything else; the batch goes on.
TEST(BatchRootDropTest, UnreadableFoldersAreReported) {
    test::FakeFileSystem fs;
    fs.AddFile("/S/W/a.jpg");
    fs.AddFolder("/S/W/locked");
    fs.MakeUnreadable("/S/W/locked");
    RecordingProgress progress;
    const BatchResult result = RunBatch({"/S/W"}, "1000", progress, {}, fs);
    ASSERT_FALSE(result.failures.empty());
    EXPECT_EQ(test::Slashed(result.failures[0].path), "/S/W/locked");
    EXPECT_EQ(result.failures[0].status.failure, Failure::CannotOpen);
    EXPECT_EQ(result.failures[0].kind, FailureKind::SourceFolderNotRead);
    EXPECT_TRUE(fs.IsFolder("/S/1000/W/locked"));
}

}  // namespace
}  // namespace zentavo
