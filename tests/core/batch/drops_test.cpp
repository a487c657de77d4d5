// Drops that studios make every day and that once lost work in silence: two sources with one copy,
// a run that reads its own output, folders out of reach, names that differ in letter case only.
// Each drop runs twice: the second, unchanged run must write nothing and report the same.
#include <gtest/gtest.h>

#include <string>

#include "batch/batch_run.h"
#include "support/drops_fixture.h"
#include "support/fake_file_system.h"
#include "platform/file_system.h"
#include "platform/letter_case.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

using drops::Strings;

// The system's disk, with faults to order: lookups below one folder refused as on a folder that
// may be listed but not entered, and letter case ignored below one folder as on a memory card
// (there every name is stored in upper case, so names that differ in case only are one).
class DiskWithFaults : public test::ForwardingFileSystem {
public:
    using Disk = test::ForwardingFileSystem;

    FileStamp Stat(const std::string& path) override {
        if (!notEnterable.empty() && Below(path, notEnterable)) {
            FileStamp refused;
            refused.kind = FileKind::Unknown;
            refused.error = "Permission denied";
            refused.denied = true;
            return refused;
        }
        return Disk::Stat(OnDisk(path));
    }
    FileStamp StatNoFollow(const std::string& path) override { return Disk::StatNoFollow(OnDisk(path)); }
    Status OpenSource(const std::string& path, std::unique_ptr<SourceReader>* reader, FileStamp* stamp) override {
        return Disk::OpenSource(OnDisk(path), reader, stamp);
    }
    Status ReadHead(const std::string& path, unsigned char* buffer, std::size_t size, std::size_t* got) override {
        return Disk::ReadHead(OnDisk(path), buffer, size, got);
    }
    Status WriteReplacing(const std::string& target, const unsigned char* data, std::size_t size,
                          const FileStamp* source) override {
        return Disk::WriteReplacing(OnDisk(target), data, size, source);
    }
    Status ListFolder(const std::string& folder, const std::function<void(const std::string&)>& visit) override {
        return Disk::ListFolder(OnDisk(folder), visit);
    }
    Status MakeFolder(const std::string& path, bool* alreadyExists) override {
        return Disk::MakeFolder(OnDisk(path), alreadyExists);
    }
    bool SameEntryName(const std::string& folder, const std::string& a, const std::string& b) override {
        const bool folds = !foldsCase.empty() && OnDisk(folder + "/x") != folder + "/x";
        return Disk::SameEntryName(OnDisk(folder), folds ? LetterCaseKey(a) : a, folds ? LetterCaseKey(b) : b);
    }
    void RemoveLeftTemporaries(const std::string& folder) override { Disk::RemoveLeftTemporaries(OnDisk(folder)); }

    std::string notEnterable;  // full path; "" for none
    std::string foldsCase;     // full path of a folder whose file system ignores case; "" for none

private:
    // Whether `path` lies below `folder`, whichever separator either was written with.
    static bool Below(const std::string& path, const std::string& folder) {
        return test::Slashed(path).rfind(test::Slashed(folder) + "/", 0) == 0;
    }
    std::string OnDisk(const std::string& path) const {
        if (foldsCase.empty() || !Below(path, foldsCase)) return path;
        return foldsCase + LetterCaseKey(path.substr(foldsCase.size()));
    }
};

using DropCase = drops::DropCase<DiskWithFaults>;
using DropsTest = drops::DropsFixture<DiskWithFaults>;
using drops::CaseTwins;
using drops::TwoWeddings;

TEST_P(DropsTest, NothingOverwrittenNothingSkippedInSilence) { CheckDrop(); }

// Studio/Wedding dropped together with Studio, the folder that holds it.
Strings StudioAndItsWedding(const test::TempDir& tmp) {
    test::WritePhoto(tmp, "Studio/Wedding/a.jpg", 1200, 900);
    test::WritePhoto(tmp, "Studio/x.jpg", 1000, 900);
    return {tmp / "Studio/Wedding", tmp / "Studio"};
}

// Names that differ in letter case only, on the disk the tests run on: Windows' own file systems
// take them for one name, as the card does (but keep the first one's case); Linux's tell them apart
// and keep both.
#ifdef _WIN32
const Strings kCaseTwinsWritten{"Wedding", "Wedding/001.jpg=800"};
const Strings kCaseTwinsReported{"other/wedding/001.jpg: its copy belongs to an earlier source (card/Wedding/001.jpg)"};
#else
const Strings kCaseTwinsWritten{"Wedding", "Wedding/001.jpg=800", "wedding", "wedding/001.jpg=600"};
const Strings kCaseTwinsReported{};
#endif

INSTANTIATE_TEST_SUITE_P(
    Drops, DropsTest,
    ::testing::Values(
        // A copy belongs to the first source that maps to it; folders that meet merge.
        DropCase{"TwoFoldersOfOneName", TwoWeddings, nullptr, "2017/800",
                 {"Wedding", "Wedding/001.jpg=800", "Wedding/002.jpg=800", "Wedding/Album",
                  "Wedding/Album/003.jpg=600"},
                 {"2018/Wedding/001.jpg: its copy belongs to an earlier source (2017/Wedding/001.jpg)"}},
        // The later source is refused before its copies: a failure in each size's count too.
        DropCase{"TwoFoldersOfOneNameAtTwoSizes", TwoWeddings, nullptr, "2017/1200",
                 {"Wedding", "Wedding/001.jpg=1200", "Wedding/002.jpg=1200", "Wedding/Album",
                  "Wedding/Album/003.jpg=900"},
                 {"2018/Wedding/001.jpg: its copy belongs to an earlier source (2017/Wedding/001.jpg)"}, "800,1200"},
        DropCase{"TwoFilesOfOneName",
                 [](const test::TempDir& tmp) {
                     test::WritePhoto(tmp, "a/001.jpg", 1200, 900);
                     test::WritePhoto(tmp, "b/001.jpg", 900, 1200);
                     return Strings{tmp / "b/001.jpg", tmp / "a/001.jpg"};
                 },
                 nullptr, "b/800", {"001.jpg=600"}, {"a/001.jpg: its copy belongs to an earlier source (b/001.jpg)"}},
        // One source listed twice is still one source: nothing to report.
        DropCase{"OneFolderTwice",
                 [](const test::TempDir& tmp) {
                     test::WritePhoto(tmp, "S/W/a.jpg", 1200, 900);
                     return Strings{tmp / "S/W", tmp / "S/W"};
                 },
                 nullptr, "S/800", {"W", "W/a.jpg=800"}, {}},
        // The walk of Studio meets Studio/800, this run's own output, from the second run on.
        DropCase{"AFolderWithItsParent", StudioAndItsWedding,
                 nullptr, "Studio/800",
                 {"Studio", "Studio/Wedding", "Studio/Wedding/a.jpg=800", "Studio/x.jpg=800", "Wedding",
                  "Wedding/a.jpg=800"},
                 {}},
        // With several sizes the walk meets every output folder of the run, not the first alone.
        DropCase{"AFolderWithItsParentAtTwoSizes", StudioAndItsWedding,
                 nullptr, "Studio/1200",
                 {"Studio", "Studio/Wedding", "Studio/Wedding/a.jpg=1200", "Studio/x.jpg=1000", "Wedding",
                  "Wedding/a.jpg=1200"},
                 {}, "800,1200"},
        // A drop of the folder "Wedding/." puts the output root inside the folder it walks.
        DropCase{"TheFolderAsDot",
                 [](const test::TempDir& tmp) {
                     test::WritePhoto(tmp, "Wedding/a.jpg", 1200, 900);
                     return Strings{tmp / "Wedding/."};
                 },
                 nullptr, "Wedding/800", {"a.jpg=800"}, {}},
        DropCase{"AFolderWithoutSearchPermission",
                 [](const test::TempDir& tmp) {
                     test::WritePhoto(tmp, "S/W/a.jpg", 1200, 900);
                     test::WritePhoto(tmp, "S/W/Locked/b.jpg", 1200, 900);
                     test::WritePhoto(tmp, "S/W/Locked/Album/c.jpg", 1200, 900);
                     return Strings{tmp / "S/W"};
                 },
                 [](const test::TempDir& tmp, DiskWithFaults& fs) { fs.notEnterable = tmp / "S/W/Locked"; },
                 "S/800", {"W", "W/Locked", "W/a.jpg=800"},
                 {"S/W/Locked: cannot open (Permission denied)"}},
        // On a card the two folders are one: the copy is the first one's, the second is reported.
        DropCase{"NamesDifferingInLetterCaseOnACard", CaseTwins<'W'>,
                 [](const test::TempDir& tmp, DiskWithFaults& fs) { fs.foldsCase = tmp / "card/800"; }, "card/800",
                 {"WEDDING", "WEDDING/001.JPG=800"},
                 {"other/wedding/001.jpg: its copy belongs to an earlier source (card/Wedding/001.jpg)"}},
        // A folder dropped twice after losing to its twin: each listing is refused alike.
        DropCase{"NamesDifferingInLetterCaseOnACardOneListedTwice",
                 [](const test::TempDir& tmp) {
                     Strings dropped = CaseTwins<'W'>(tmp);
                     dropped.push_back(dropped.back());
                     return dropped;
                 },
                 [](const test::TempDir& tmp, DiskWithFaults& fs) { fs.foldsCase = tmp / "card/800"; }, "card/800",
                 {"WEDDING", "WEDDING/001.JPG=800"},
                 {"other/wedding/001.jpg: its copy belongs to an earlier source (card/Wedding/001.jpg)",
                  "other/wedding/001.jpg: its copy belongs to an earlier source (card/Wedding/001.jpg)"}},
        // Windows folds the case of every script, not only of A to Z.
        DropCase{"NamesDifferingInLetterCaseOfAnAccent", CaseTwins<'E'>,
                 [](const test::TempDir& tmp, DiskWithFaults& fs) { fs.foldsCase = tmp / "card/800"; }, "card/800",
                 {"\xC3\x89MILE", "\xC3\x89MILE/001.JPG=800"},
                 {"other/\xC3\xA9mile/001.jpg: its copy belongs to an earlier source (card/\xC3\x89mile/001.jpg)"}},
        DropCase{"NamesDifferingInLetterCaseOnTheSystemDisk", CaseTwins<'W'>, nullptr, "card/800", kCaseTwinsWritten,
                 kCaseTwinsReported}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentavo
