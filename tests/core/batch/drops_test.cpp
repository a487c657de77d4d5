// Drops that studios make every day and that once lost work in silence: two sources with one copy,
// a run that reads its own output, folders out of reach, a medium that keeps no file modes. Each
// drop runs twice: the second, unchanged run must write nothing and report the same.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "platform/file_system.h"
#include "platform/file_system_posix.h"
#include "platform/letter_case.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

using Strings = std::vector<std::string>;

// The real disk, with faults to order: lookups below one folder refused as on a folder that may
// be listed but not entered, file modes refused as on a FAT stick mounted through FUSE, a rename
// that dates the file anew, as the FUSE driver of a FAT card does, and letter case ignored below
// one folder as on a memory card or any Windows drive (there every name is stored in upper case,
// so names that differ in case only are one).
class DiskWithFaults : public PosixFileSystem {
public:
    FileStamp Stat(const std::string& path) override {
        if (!notEnterable.empty() && path.rfind(notEnterable + "/", 0) == 0) {
            FileStamp refused;
            refused.kind = FileKind::Unknown;
            refused.error = ErrnoText(EACCES);
            refused.denied = true;
            return refused;
        }
        return PosixFileSystem::Stat(OnDisk(path));
    }
    Status SetFileMode(int fd, mode_t mode) override {
        if (modeError == 0) return PosixFileSystem::SetFileMode(fd, mode);
        ++modesRefused;
        return Status::Fail(Failure::CannotWrite, ErrnoText(modeError));
    }
    FileStamp StatNoFollow(const std::string& path) override { return PosixFileSystem::StatNoFollow(OnDisk(path)); }
    Status ReadHead(const std::string& path, unsigned char* buffer, std::size_t size, std::size_t* got) override {
        return PosixFileSystem::ReadHead(OnDisk(path), buffer, size, got);
    }
    Status WriteReplacing(const std::string& target, const unsigned char* data, std::size_t size,
                          const FileStamp* source) override {
        return PosixFileSystem::WriteReplacing(OnDisk(target), data, size, source);
    }
    Status ListFolder(const std::string& folder, const std::function<void(const std::string&)>& visit) override {
        return PosixFileSystem::ListFolder(OnDisk(folder), visit);
    }
    Status MakeFolder(const std::string& path, bool* alreadyExists) override {
        return PosixFileSystem::MakeFolder(OnDisk(path), alreadyExists);
    }
    bool SameEntryName(const std::string& folder, const std::string& a, const std::string& b) override {
        const bool folds = !foldsCase.empty() && OnDisk(folder + "/x") != folder + "/x";
        return PosixFileSystem::SameEntryName(OnDisk(folder), folds ? LetterCaseKey(a) : a,
                                              folds ? LetterCaseKey(b) : b);
    }
    void RemoveLeftTemporaries(const std::string& folder) override {
        PosixFileSystem::RemoveLeftTemporaries(OnDisk(folder));
    }

    bool RenameInto(const std::string& temp, const std::string& target) override {
        if (!PosixFileSystem::RenameInto(temp, target)) return false;
        if (renameDatesAnew) {
            utimensat(AT_FDCWD, target.c_str(), nullptr, 0);  // both dates: now
            ++renamesDated;
        }
        return true;
    }

    std::string notEnterable;  // full path; "" for none
    int modeError = 0;         // errno every mode change fails with; 0 for none
    bool renameDatesAnew = false;
    std::atomic<int> modesRefused{0};
    std::atomic<int> renamesDated{0};
    std::string foldsCase;     // full path of a folder whose file system ignores case; "" for none

private:
    std::string OnDisk(const std::string& path) const {
        if (foldsCase.empty() || path.rfind(foldsCase + "/", 0) != 0) return path;
        return foldsCase + LetterCaseKey(path.substr(foldsCase.size()));
    }
};

// What a file looks like to a re-run check: its bytes' identity and its dates.
struct FileState {
    ino_t inode;
    struct timespec mtime;
    off_t size;
    bool operator==(const FileState& o) const {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               size == o.size;
    }
};

// Every entry below the folder open as `dir`, by path relative to it, walked through open folders
// so that trees deeper than the path limit are seen whole.
void StatesBelow(int dir, const std::string& prefix, std::map<std::string, FileState>* states) {
    DIR* stream = fdopendir(dup(dir));
    ASSERT_NE(stream, nullptr);
    while (const dirent* entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        ASSERT_EQ(fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
        (*states)[prefix + name] = {st.st_ino, st.st_mtim, S_ISDIR(st.st_mode) ? 0 : st.st_size};
        if (S_ISDIR(st.st_mode)) {
            const int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(sub, 0);
            StatesBelow(sub, prefix + name + "/", states);
            close(sub);
        }
    }
    closedir(stream);
}

std::map<std::string, FileState> States(const std::string& folder) {
    std::map<std::string, FileState> states;
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) return states;
    StatesBelow(dir, "", &states);
    close(dir);
    return states;
}

// Removes everything below the folder open as `dir`, however deep.
void RemoveBelow(int dir) {
    DIR* stream = fdopendir(dup(dir));
    if (stream == nullptr) return;
    Strings names;
    while (const dirent* entry = readdir(stream)) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    }
    closedir(stream);
    for (const std::string& name : names) {
        const int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (sub >= 0) {
            RemoveBelow(sub);
            close(sub);
            unlinkat(dir, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dir, name.c_str(), 0);
        }
    }
}

// The width of the JPEG at `path`, or 0 when there is none.
int WidthOf(const std::string& path) {
    test::Decoded decoded;
    if (access(path.c_str(), F_OK) != 0 || !test::DecodeJpeg(test::ReadFileBytes(path), &decoded)) return 0;
    return decoded.width;
}

// Copies a photo into the folder open as `dir` under `name`.
void PutPhoto(int dir, const std::string& name, const test::Bytes& jpeg) {
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, jpeg.data(), jpeg.size()), static_cast<ssize_t>(jpeg.size()));
    close(fd);
}

constexpr int kDeepLevels = 26;
const std::string kLongName(200, 'd');

// D/p00.jpg, D/<200 × d>/p01.jpg, ... one photo per level, 26 levels: the deepest lie past the
// system's path limit.
void MakeDeepTree(const test::TempDir& tmp) {
    test::JpegRecipe recipe;
    recipe.width = 96;
    recipe.height = 64;
    const test::Bytes jpeg = test::MakeJpeg(recipe);
    int dir = open(tmp.MakeDir("D").c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < kDeepLevels; ++level) {
        PutPhoto(dir, "p" + std::to_string(level) + ".jpg", jpeg);
        ASSERT_EQ(mkdirat(dir, kLongName.c_str(), 0755), 0);
        const int sub = openat(dir, kLongName.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        dir = sub;
    }
    close(dir);
}

struct DropCase {
    const char* name;
    // Builds the sources below the temp folder and returns the drop, in drop order.
    std::function<Strings(const test::TempDir&)> make;
    std::function<void(const test::TempDir&, DiskWithFaults&)> faults;
    const char* outputRoot;  // relative to the temp folder
    // The output tree after the run, "name" for a folder and "name=width" for a copy.
    Strings written;
    // Every failure as "path: reason", the temp folder's path left out of both.
    Strings reported;
    const char* sizes = "800";  // the size box's text
};

class DropsTest : public ::testing::TestWithParam<DropCase> {
protected:
    BatchResult Run(const Strings& dropped) {
        BatchProgress quiet;
        BatchOptions options;
        options.jobs = 2;
        return RunBatch(dropped, GetParam().sizes, quiet, options, fs);
    }

    Strings Reported(const BatchResult& result) const {
        Strings lines;
        for (const BatchFailure& f : result.failures) lines.push_back(Relative(f.path + ": " + f.status.Reason()));
        return lines;
    }

    std::string Relative(std::string text) const {
        for (std::size_t at; (at = text.find(tmp.path() + "/")) != std::string::npos;)
            text.erase(at, tmp.path().size() + 1);
        return text;
    }

    Strings Written(const std::string& root) const {
        Strings tree;
        for (const auto& [rel, state] : States(root)) {
            const std::string full = root + "/" + rel;
            struct stat st {};
            tree.push_back(stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                               ? rel
                               : rel + "=" + std::to_string(WidthOf(full)));
        }
        return tree;
    }

    test::TempDir tmp;
    DiskWithFaults fs;
};

TEST_P(DropsTest, NothingOverwrittenNothingSkippedInSilence) {
    const DropCase& c = GetParam();
    const Strings dropped = c.make(tmp);
    if (c.faults) c.faults(tmp, fs);

    const BatchResult first = Run(dropped);
    EXPECT_EQ(first.outcome, BatchOutcome::Ran);
    EXPECT_EQ(Written(tmp / c.outputRoot), c.written);
    EXPECT_EQ(Reported(first), c.reported);
    EXPECT_EQ(first.converted + first.failed, first.imagesFound);

    const auto before = States(tmp.path());
    const BatchResult again = Run(dropped);
    EXPECT_EQ(States(tmp.path()), before) << "the unchanged re-run wrote something";
    EXPECT_EQ(Reported(again), c.reported);
    EXPECT_EQ(again.converted, 0u);
    EXPECT_EQ(again.upToDate, first.converted);
}

// The copies of 2017 are 800 wide, those of 2018 600: the width tells whose copy it is.
Strings TwoWeddings(const test::TempDir& tmp) {
    test::WritePhoto(tmp, "2017/Wedding/001.jpg", 1200, 900);
    test::WritePhoto(tmp, "2017/Wedding/002.jpg", 1200, 900);
    test::WritePhoto(tmp, "2018/Wedding/001.jpg", 900, 1200);
    test::WritePhoto(tmp, "2018/Wedding/Album/003.jpg", 900, 1200);
    return {tmp / "2017/Wedding", tmp / "2018/Wedding"};
}

// card/Wedding/001.jpg (copy 800 wide) and other/wedding/001.jpg (600 wide), or the same with
// "Émile" and "émile".
template <char kName>
Strings CaseTwins(const test::TempDir& tmp) {
    const std::string upper = kName == 'W' ? "Wedding" : "\xC3\x89mile", lower = kName == 'W' ? "wedding" : "\xC3\xA9mile";
    test::WritePhoto(tmp, "card/" + upper + "/001.jpg", 1200, 900);
    test::WritePhoto(tmp, "other/" + lower + "/001.jpg", 900, 1200);
    return {tmp / ("card/" + upper), tmp / ("other/" + lower)};
}

INSTANTIATE_TEST_SUITE_P(
    Drops, DropsTest,
    ::testing::Values(
        // A copy belongs to the first source that maps to it; folders that meet merge.
        DropCase{"TwoFoldersOfOneName", TwoWeddings, nullptr, "2017/800",
                 {"Wedding", "Wedding/001.jpg=800", "Wedding/002.jpg=800", "Wedding/Album",
                  "Wedding/Album/003.jpg=600"},
                 {"2018/Wedding/001.jpg: its copy belongs to an earlier source (2017/Wedding/001.jpg)"}},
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
        DropCase{"AFolderWithItsParent",
                 [](const test::TempDir& tmp) {
                     test::WritePhoto(tmp, "Studio/Wedding/a.jpg", 1200, 900);
                     test::WritePhoto(tmp, "Studio/x.jpg", 1000, 900);
                     return Strings{tmp / "Studio/Wedding", tmp / "Studio"};
                 },
                 nullptr, "Studio/800",
                 {"Studio", "Studio/Wedding", "Studio/Wedding/a.jpg=800", "Studio/x.jpg=800", "Wedding",
                  "Wedding/a.jpg=800"},
                 {}},
        // With several sizes the walk meets every output folder of the run, not the first alone.
        DropCase{"AFolderWithItsParentAtTwoSizes",
                 [](const test::TempDir& tmp) {
                     test::WritePhoto(tmp, "Studio/Wedding/a.jpg", 1200, 900);
                     test::WritePhoto(tmp, "Studio/x.jpg", 1000, 900);
                     return Strings{tmp / "Studio/Wedding", tmp / "Studio"};
                 },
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
        // Copies are complete and dated all the same (see ModeRefusedCopiesAreDated).
        // On a card the two folders are one: the copy is the first one's, the second is reported.
        DropCase{"NamesDifferingInLetterCaseOnACard", CaseTwins<'W'>,
                 [](const test::TempDir& tmp, DiskWithFaults& fs) { fs.foldsCase = tmp / "card/800"; }, "card/800",
                 {"WEDDING", "WEDDING/001.JPG=800"},
                 {"other/wedding/001.jpg: its copy belongs to an earlier source (card/Wedding/001.jpg)"}},
        // Windows folds the case of every script, not only of A to Z.
        DropCase{"NamesDifferingInLetterCaseOfAnAccent", CaseTwins<'E'>,
                 [](const test::TempDir& tmp, DiskWithFaults& fs) { fs.foldsCase = tmp / "card/800"; }, "card/800",
                 {"\xC3\x89MILE", "\xC3\x89MILE/001.JPG=800"},
                 {"other/\xC3\xA9mile/001.jpg: its copy belongs to an earlier source (card/\xC3\x89mile/001.jpg)"}},
        // A disk that tells case apart keeps both.
        DropCase{"NamesDifferingInLetterCaseOnADiskThatTellsThemApart", CaseTwins<'W'>, nullptr, "card/800",
                 {"Wedding", "Wedding/001.jpg=800", "wedding", "wedding/001.jpg=600"}, {}},
        DropCase{"ARefusedModeChange",
                 [](const test::TempDir& tmp) {
                     test::WritePhoto(tmp, "S/W/a.jpg", 1200, 900);
                     return Strings{tmp / "S/W"};
                 },
                 [](const test::TempDir&, DiskWithFaults& fs) { fs.modeError = ENOSYS; }, "S/800",
                 {"W", "W/a.jpg=800"}, {}},
        // The copies keep their sources' dates, so the re-run finds them up to date.
        DropCase{"ARenameThatDatesAnew",
                 [](const test::TempDir& tmp) {
                     test::WritePhoto(tmp, "S/W/a.jpg", 1200, 900);
                     test::WritePhoto(tmp, "S/W/b.jpg", 900, 1200);
                     return Strings{tmp / "S/W"};
                 },
                 [](const test::TempDir&, DiskWithFaults& fs) { fs.renameDatesAnew = true; }, "S/800",
                 {"W", "W/a.jpg=800", "W/b.jpg=600"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// On a medium that keeps no modes, or that dates a file anew when it is renamed, the copy is
// still renamed into place with its source's date, and no temporary is left beside it.
TEST(DropsModeTest, ModeRefusedCopiesAreDated) {
    for (const int error : {ENOSYS, EPERM, 0}) {
        test::TempDir tmp;
        const std::string source = test::WritePhoto(tmp, "S/a.jpg", 1200, 900);
        DiskWithFaults fs;
        fs.modeError = error;
        fs.renameDatesAnew = error == 0;  // the FUSE card: modes kept, dates reset by the rename
        BatchProgress quiet;
        const BatchResult result = RunBatch({source}, "800", quiet, {}, fs);
        EXPECT_EQ(result.converted, 1u) << error;
        EXPECT_TRUE(result.failures.empty()) << error;
        EXPECT_EQ(fs.modesRefused + fs.renamesDated, 1) << "the fault did not go through the file system";
        struct stat src {}, copy {};
        ASSERT_EQ(stat(source.c_str(), &src), 0);
        ASSERT_EQ(stat((tmp / "S/800/a.jpg").c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mtim.tv_sec, src.st_mtim.tv_sec);
        EXPECT_EQ(copy.st_mtim.tv_nsec, src.st_mtim.tv_nsec);
        EXPECT_EQ(States(tmp / "S/800").size(), 1u) << "a temporary is left";
    }
}

// Photos past the path limit cannot be opened by path: each such folder is reported with the
// system's reason, and every photo is either converted or below a reported folder. Again the
// re-run writes nothing and says the same.
TEST(DropsDeepTest, ATreePastThePathLimitIsReportedNotSkipped) {
    test::TempDir tmp;
    MakeDeepTree(tmp);
    PosixFileSystem fs;
    BatchProgress quiet;
    const BatchResult first = RunBatch({tmp / "D"}, "800", quiet, {}, fs);

    ASSERT_FALSE(first.failures.empty());
    const std::string tooLong = "(" + ErrnoText(ENAMETOOLONG) + ")";
    for (const BatchFailure& f : first.failures) {
        const std::string reason = f.status.Reason();
        EXPECT_EQ(reason.substr(reason.size() - std::min(reason.size(), tooLong.size())), tooLong) << reason;
    }
    // Walk the sources level by level: converted while the copy's path fits, then reported.
    std::string folder = tmp / "D", target = tmp / "800/D";
    int converted = 0;
    bool covered = false;
    for (int level = 0; level < kDeepLevels; ++level) {
        for (const BatchFailure& f : first.failures) covered = covered || f.path == folder;
        const std::string photo = "/p" + std::to_string(level) + ".jpg";
        if (!covered) {
            bool reported = false;
            for (const BatchFailure& f : first.failures) reported = reported || f.path == folder + photo;
            ASSERT_TRUE(reported || WidthOf(target + photo) == 96) << "photo at level " << level << " skipped";
            converted += reported ? 0 : 1;
        }
        folder += "/" + kLongName;
        target += "/" + kLongName;
    }
    EXPECT_TRUE(covered) << "the test tree does not reach past the path limit";
    EXPECT_GT(converted, 10);
    EXPECT_EQ(first.converted, static_cast<std::size_t>(converted));

    const auto before = States(tmp.path());
    const BatchResult again = RunBatch({tmp / "D"}, "800", quiet, {}, fs);
    EXPECT_EQ(States(tmp.path()), before);
    ASSERT_EQ(again.failures.size(), first.failures.size());
    for (std::size_t i = 0; i < first.failures.size(); ++i) EXPECT_EQ(again.failures[i].path, first.failures[i].path);
    // The temp folder's own removal goes by path and would stop at the limit.
    const int dir = open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
    RemoveBelow(dir);
    close(dir);
}

}  // namespace
}  // namespace zentavo
