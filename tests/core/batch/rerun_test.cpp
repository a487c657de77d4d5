// Re-runs: which copies an unchanged, changed or forced run makes again, and their dates.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_run.h"
#include "batch/copy_record.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;

const Strings kNames = {"a.jpg", "b.jpg", "Sub/c.jpg"};

// The drop S/W at max side 50; copies land in S/50/W.
struct Tree {
    const test::TempDir& tmp;
    std::string Source(const std::string& name) const { return tmp / ("S/W/" + name); }
    std::string Copy(const std::string& name) const { return tmp / ("S/50/W/" + name); }
};

FileStamp Lstat(const std::string& path) { return SystemFileSystem().StatNoFollow(path); }

void SetTimes(const std::string& path, FileTime accessed, FileTime modified) {
    ASSERT_TRUE(test::SetFileTimes(path, accessed, modified)) << path;
}

void WritePhoto(const std::string& path, int width, int height) {
    stdfs::create_directories(test::NativePath(path).parent_path());
    test::WriteFileBytes(path, test::MakePhoto(width, height));
}

// What tells a file written again from one left alone: a rename brings a new file (and on POSIX a
// new change time), and on POSIX a mere read of the old one would have moved its access time
// (Windows moves it on reads of its own accord, so there it tells nothing).
using Identity = std::tuple<FileKind, FileId, FileTime, FileTime, long, long>;
Identity IdentityOf(const std::string& path) {
    const FileStamp stamp = Lstat(path);
    FileTime accessed{};
    long changedSeconds = 0, changedNanos = 0;
#ifndef _WIN32
    accessed = stamp.accessed;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) changedSeconds = st.st_ctim.tv_sec, changedNanos = st.st_ctim.tv_nsec;
#endif
    return {stamp.kind, stamp.id, stamp.modified, accessed, changedSeconds, changedNanos};
}

// ---- changes made between the first run and the re-run ------------------------------------------

void NoChange(const Tree&) {}

void ReplaceSourceWithNewDate(const Tree& t) {
    WritePhoto(t.Source("a.jpg"), 130, 90);
    SetTimes(t.Source("a.jpg"), {1700000000, 0}, {1700000000, 5});
}

void ReplaceSourceKeepingItsDate(const Tree& t) {
    const FileStamp old = Lstat(t.Source("a.jpg"));
    WritePhoto(t.Source("a.jpg"), 100, 90);
    ASSERT_NE(Lstat(t.Source("a.jpg")).size, old.size);
    SetTimes(t.Source("a.jpg"), old.accessed, old.modified);
}

void DeleteCopy(const Tree& t) { ASSERT_TRUE(stdfs::remove(t.Copy("b.jpg"))); }

void EditCopy(const Tree& t) {
    std::ofstream(t.Copy("Sub/c.jpg"), std::ios::binary | std::ios::app) << "edited";
}

// Puts `record` in place of the record of a copy, keeping its date: a copy that another version or
// other settings made, as far as the up-to-date test can tell.
void ReplaceRecord(const std::string& copy, const std::string& record) {
    const FileStamp before = Lstat(copy);
    test::Bytes bytes = test::ReadFileBytes(copy);
    const std::string start = "zentavo-shrink copy ";
    const auto at = std::search(bytes.begin(), bytes.end(), start.begin(), start.end());
    ASSERT_NE(at, bytes.end());
    ASSERT_EQ(at[-4], 0xFF);
    ASSERT_EQ(at[-3], 0xFE);
    const std::size_t length = std::size_t(at[-2]) << 8 | at[-1];
    test::Bytes segment = {0xFF, 0xFE, static_cast<unsigned char>((record.size() + 2) >> 8),
                           static_cast<unsigned char>((record.size() + 2) & 0xFF)};
    segment.insert(segment.end(), record.begin(), record.end());
    const auto from = at - 4;
    bytes.erase(from, from + static_cast<long>(length + 2));
    bytes.insert(bytes.begin() + (from - bytes.begin()), segment.begin(), segment.end());
    test::WriteFileBytes(copy, bytes);
    SetTimes(copy, before.accessed, before.modified);
}

// The record of the copy `name`, empty (and the test failed) when it has none.
std::string RecordOf(const Tree& t, const std::string& name) {
    const test::Bytes bytes = test::ReadFileBytes(t.Copy(name));
    std::string record;
    EXPECT_TRUE(FindCopyRecord(bytes.data(), bytes.size(), &record)) << name;
    return record;
}

// Another reduction version or other settings: only the digest differs, the date is right.
void CopyWithAnotherDigest(const Tree& t) {
    std::string record = RecordOf(t, "a.jpg");
    ASSERT_FALSE(record.empty());
    char& digit = record.back();
    digit = digit == 'f' ? 'e' : static_cast<char>(digit == '9' ? 'a' : digit + 1);
    ReplaceRecord(t.Copy("a.jpg"), record);
}

// The right record with more after its digest: a record of another kind, not this one.
void CopyWithMoreAfterItsDigest(const Tree& t) {
    const std::string record = RecordOf(t, "a.jpg");
    ASSERT_FALSE(record.empty());
    ReplaceRecord(t.Copy("a.jpg"), record + "0");
}

// A copy from before records became digests: its record names the very same source and settings
// in clear, and the copy is made once more, now without them.
void CopyWithAnOlderRecord(const Tree& t) {
    const FileStamp source = Lstat(t.Source("a.jpg"));
    ReplaceRecord(t.Copy("a.jpg"), "zentavo-shrink copy v1; src-size=" + std::to_string(source.size) +
                                       "; src-mtime=1600000000.123456789; max-side=50; quality=75; reduction=" +
                                       std::to_string(kReductionVersion) + "; metadata=rights");
}

void FolderWhereACopyWas(const Tree& t) {
    ASSERT_TRUE(stdfs::remove(t.Copy("a.jpg")));
    stdfs::create_directories(t.Copy("a.jpg") + "/inside");
}

#ifndef _WIN32
// The link names an up-to-date copy, moved elsewhere with its date; following it would keep it.
void LinkWhereACopyWas(const Tree& t) {
    const std::string moved = t.tmp / "elsewhere.jpg";
    ASSERT_EQ(std::rename(t.Copy("b.jpg").c_str(), moved.c_str()), 0);
    stdfs::create_symlink(moved, t.Copy("b.jpg"));
}
#endif

struct RerunCase {
    const char* name;
    void (*change)(const Tree&);
    CopySettings settings;  // of the second run; the first runs with the defaults
    bool force;
    Strings rewritten;  // copies written again
    Strings failed;     // images whose copy could not be written
    int firstMaxKb = 0;  // the size limit of the first run (0: none)
};

class RerunTest : public ::testing::TestWithParam<RerunCase> {
protected:
    void SetUp() override {
        int i = 0;
        for (const std::string& name : kNames) {
            WritePhoto(tree.Source(name), 120 - 10 * i, 90);
            // Old dates with nanoseconds, different for each source.
            SetTimes(tree.Source(name), {1650000000, 987654321}, {1600000000 + i, 123456789});
            ++i;
        }
    }

    BatchResult Run(const CopySettings& settings = {}, bool force = false) {
        BatchOptions options;
        options.copy = settings;
        options.force = force;
        progress = {};
        return RunBatch({tmp / "S/W"}, "50", progress, options);
    }

    // Every copy that is a file carries its source's modification time, to the nanosecond (to
    // the 100 ns that Windows keeps).
    void ExpectCopyDatesMatch() {
        for (const std::string& name : kNames) {
            const FileStamp copy = Lstat(tree.Copy(name)), source = Lstat(tree.Source(name));
            if (copy.kind != FileKind::File) continue;
            EXPECT_EQ(copy.modified, source.modified) << name;
        }
    }

    struct Counter : BatchProgress {
        std::size_t done = 0;
        void OnImageDone(std::size_t, const std::string&, const Status&) override { ++done; }
    } progress;
    test::TempDir tmp;
    Tree tree{tmp};
};

TEST_P(RerunTest, MakesAgainExactlyTheCopiesThatAreNotUpToDate) {
    const RerunCase& c = GetParam();
    const BatchResult first = Run({.maxKb = c.firstMaxKb});
    ASSERT_EQ(first.converted, kNames.size());
    ExpectCopyDatesMatch();
    c.change(tree);
    std::map<std::string, Identity> before;
    for (const std::string& name : kNames) before[name] = IdentityOf(tree.Copy(name));

    const BatchResult result = Run(c.settings, c.force);

    EXPECT_EQ(progress.done, kNames.size()) << "the bar moves through skipped images too";
    Strings failed;
    for (const BatchFailure& f : result.failures) failed.push_back(test::Slashed(f.path));
    Strings expectedFailed;
    for (const std::string& name : c.failed) expectedFailed.push_back(test::Slashed(tree.Source(name)));
    EXPECT_EQ(failed, expectedFailed);
    EXPECT_EQ(result.converted, c.rewritten.size());
    EXPECT_EQ(result.upToDate, kNames.size() - c.rewritten.size() - c.failed.size());
    for (const std::string& name : kNames) {
        const bool rewritten = std::find(c.rewritten.begin(), c.rewritten.end(), name) != c.rewritten.end();
        const Identity now = IdentityOf(tree.Copy(name));
        if (rewritten) {
            EXPECT_EQ(std::get<0>(now), FileKind::File) << name;
            EXPECT_NE(now, before[name]) << name << " was not written again";
        } else {
            EXPECT_EQ(now, before[name]) << name << " was touched";
        }
    }
    ExpectCopyDatesMatch();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RerunTest,
    ::testing::Values(
        RerunCase{"Unchanged", NoChange, {}, false, {}, {}},
        RerunCase{"SourceReplacedWithNewDate", ReplaceSourceWithNewDate, {}, false, {"a.jpg"}, {}},
        RerunCase{"SourceReplacedKeepingItsDate", ReplaceSourceKeepingItsDate, {}, false, {"a.jpg"}, {}},
        RerunCase{"CopyDeleted", DeleteCopy, {}, false, {"b.jpg"}, {}},
        RerunCase{"CopyEdited", EditCopy, {}, false, {"Sub/c.jpg"}, {}},
        RerunCase{"OtherQuality", NoChange, {.quality = 60}, false, kNames, {}},
        RerunCase{"CopyrightTextGiven", NoChange, {.copyright = "\u00A9 2026 \u5F71\u697C"}, false, kNames, {}},
        RerunCase{"OtherReductionVersionOrSettings", CopyWithAnotherDigest, {}, false, {"a.jpg"}, {}},
        RerunCase{"RecordOfAnOlderVersion", CopyWithAnOlderRecord, {}, false, {"a.jpg"}, {}},
        RerunCase{"RecordWithMoreAfterItsDigest", CopyWithMoreAfterItsDigest, {}, false, {"a.jpg"}, {}},
        RerunCase{"Forced", NoChange, {}, true, kNames, {}},
        // The copies fit either way, yet one made under a limit is not what a run without it
        // makes, nor the other way round.
        RerunCase{"SizeLimitAdded", NoChange, {.maxKb = 500}, false, kNames, {}, 0},
        RerunCase{"SizeLimitDropped", NoChange, {}, false, kNames, {}, 500},
        RerunCase{"SizeLimitChanged", NoChange, {.maxKb = 50}, false, kNames, {}, 500},
        RerunCase{"TargetIsAFolder", FolderWhereACopyWas, {}, false, {}, {"a.jpg"}}
#ifndef _WIN32
        , RerunCase{"TargetIsALink", LinkWhereACopyWas, {}, false, {"b.jpg"}, {}}
#endif
        ),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
TEST_F(RerunTest, TheLinkedFileIsLeftAlone) {
    Run();
    LinkWhereACopyWas(tree);
    const std::string moved = tmp / "elsewhere.jpg";
    const test::Bytes bytes = test::ReadFileBytes(moved);
    const Identity identity = IdentityOf(moved);
    Run();
    EXPECT_EQ(IdentityOf(moved), identity);
    EXPECT_EQ(test::ReadFileBytes(moved), bytes);
}
#endif

// Every copy below the output root: its bytes and its modification time.
std::map<std::string, std::string> Copies(const std::string& root) {
    std::map<std::string, std::string> copies;
    for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const test::Bytes bytes = test::ReadFileBytes(entry.path().string());
        const FileStamp stamp = Lstat(entry.path().string());
        copies[stdfs::relative(entry.path(), root).generic_string()] =
            std::to_string(stamp.modified.seconds) + "." + std::to_string(stamp.modified.nanos) + ":" +
            std::string(bytes.begin(), bytes.end());
    }
    return copies;
}

TEST_F(RerunTest, AReRunGivesTheTreeOfAFreshRun) {
    Run();
    ReplaceSourceWithNewDate(tree);
    DeleteCopy(tree);
    EditCopy(tree);
    Run();
    const auto rerun = Copies(tmp / "S/50");
    stdfs::rename(tmp / "S/50", tmp / "earlier");
    const BatchResult fresh = Run();
    EXPECT_EQ(fresh.converted, kNames.size());
    EXPECT_EQ(Copies(tmp / "S/50"), rerun);
}

}  // namespace
}  // namespace zentavo
