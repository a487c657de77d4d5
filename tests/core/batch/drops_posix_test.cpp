// Drops on media that keep no file modes or that date a file anew when it is renamed, on a real
// FAT card mounted through FUSE, into output folders that hold links, and a tree deeper than the
// path limit: what POSIX systems do with FAT cards through FUSE, with links and with deep trees.
// Each drop runs twice: the second, unchanged run must write nothing and report the same.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "batch/batch_run.h"
#include "support/drops_fixture.h"
#include "support/run_program.h"
#include "platform/file_system_posix.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

using drops::Strings;

// The POSIX disk, with faults to order: file modes refused as on a FAT stick mounted through FUSE,
// and a rename that dates the file anew, as the FUSE driver of a FAT card does.
class DiskWithFaults : public PosixFileSystem {
public:
    Status SetFileMode(int fd, mode_t mode) override {
        if (modeError == 0) return PosixFileSystem::SetFileMode(fd, mode);
        ++modesRefused;
        return Status::Fail(Failure::CannotWrite, ErrnoText(modeError));
    }
    bool RenameInto(const std::string& temp, const std::string& target) override {
        if (!PosixFileSystem::RenameInto(temp, target)) return false;
        if (renameDatesAnew) {
            utimensat(AT_FDCWD, target.c_str(), nullptr, 0);  // both dates: now
            ++renamesDated;
        }
        return true;
    }
    Status SetFileTimes(const std::string& path, const FileStamp& source) override {
        if (redateError == 0) return PosixFileSystem::SetFileTimes(path, source);
        return Status::Fail(Failure::CannotWrite, ErrnoText(redateError));
    }

    int modeError = 0;  // errno every mode change fails with; 0 for none
    bool renameDatesAnew = false;
    int redateError = 0;  // errno setting a copy's dates again after the rename fails with; 0 for none
    std::atomic<int> modesRefused{0};
    std::atomic<int> renamesDated{0};
};

using DropCase = drops::DropCase<DiskWithFaults>;
using DropsPosixTest = drops::DropsFixture<DiskWithFaults>;

// Copies are complete and dated all the same (see ModeRefusedCopiesAreDated).
TEST_P(DropsPosixTest, NothingOverwrittenNothingSkippedInSilence) { CheckDrop(); }

INSTANTIATE_TEST_SUITE_P(
    Media, DropsPosixTest,
    ::testing::Values(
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

void Link(const test::TempDir& tmp, const std::string& target, const std::string& link) {
    tmp.MakeDir(link.substr(0, link.rfind('/')));
    ASSERT_EQ(symlink(target.c_str(), (tmp / link).c_str()), 0) << link;
}

// S/Wedding/IMG_1.jpg (1200 × 900, copy 800 wide) and an original 2000 wide, S/Originals/IMG_1.jpg,
// which no copy can be mistaken for.
Strings WeddingAndOriginals(const test::TempDir& tmp) {
    test::WritePhoto(tmp, "S/Wedding/IMG_1.jpg", 1200, 900);
    test::WritePhoto(tmp, "S/Originals/IMG_1.jpg", 2000, 1500);
    return {tmp / "S/Wedding"};
}

// Folders of the output tree that are links: the output root itself may be one, and links that
// stay inside it are followed, but two sources never share a copy through one, and nothing is
// written through one that leads out of the root.
INSTANTIATE_TEST_SUITE_P(
    OutputLinks, DropsPosixTest,
    ::testing::Values(
        DropCase{"TheOutputRootIsALink", WeddingAndOriginals,
                 [](const test::TempDir& tmp, DiskWithFaults&) { Link(tmp, tmp.MakeDir("Disk2/800"), "S/800"); },
                 "Disk2/800", {"Wedding", "Wedding/IMG_1.jpg=800"}, {}},
        DropCase{"ALinkToAFolderInsideTheOutput", WeddingAndOriginals,
                 [](const test::TempDir& tmp, DiskWithFaults&) {
                     tmp.MakeDir("S/800/2017/Wedding");
                     Link(tmp, "2017/Wedding", "S/800/Wedding");
                 },
                 "S/800", {"2017", "2017/Wedding", "2017/Wedding/IMG_1.jpg=800", "Wedding"}, {}},
        // Wedding's copy is 800 wide, Party's would be 600: the first source keeps the copy.
        DropCase{"ALinkToAnotherFolderOfTheOutput",
                 [](const test::TempDir& tmp) {
                     test::WritePhoto(tmp, "S/Wedding/IMG_1.jpg", 1200, 900);
                     test::WritePhoto(tmp, "S/Party/IMG_1.jpg", 900, 1200);
                     return Strings{tmp / "S/Wedding", tmp / "S/Party"};
                 },
                 [](const test::TempDir& tmp, DiskWithFaults&) {
                     tmp.MakeDir("S/800/Party");
                     Link(tmp, "Party", "S/800/Wedding");
                 },
                 "S/800", {"Party", "Party/IMG_1.jpg=800", "Wedding"},
                 {"S/Party/IMG_1.jpg: its copy belongs to an earlier source (S/Wedding/IMG_1.jpg)"}},
        // The original 2000 wide stays as it is.
        DropCase{"ALinkOutOfTheOutput", WeddingAndOriginals,
                 [](const test::TempDir& tmp, DiskWithFaults&) { Link(tmp, "../Originals", "S/800/Wedding"); }, "S",
                 {"800", "800/Wedding", "Originals", "Originals/IMG_1.jpg=2000", "Wedding", "Wedding/IMG_1.jpg=1200"},
                 {"S/800/Wedding: link to a folder outside the output folder, copies not written (S/Originals)",
                  "S/Wedding/IMG_1.jpg: link to a folder outside the output folder, copies not written (S/800/Wedding)"}},
        // No folder is made through it either, and it is reported once for all the folders below.
        DropCase{"ALinkOutOfTheOutputAboveTheCopies",
                 [](const test::TempDir& tmp) {
                     test::WritePhoto(tmp, "S/Wedding/Day1/Album/IMG_1.jpg", 1200, 900);
                     test::WritePhoto(tmp, "S/Originals/IMG_9.jpg", 2000, 1500);
                     return Strings{tmp / "S/Wedding"};
                 },
                 [](const test::TempDir& tmp, DiskWithFaults&) { Link(tmp, tmp / "S/Originals", "S/800/Wedding"); },
                 "S",
                 {"800", "800/Wedding", "Originals", "Originals/IMG_9.jpg=2000", "Wedding", "Wedding/Day1",
                  "Wedding/Day1/Album", "Wedding/Day1/Album/IMG_1.jpg=1200"},
                 {"S/800/Wedding: link to a folder outside the output folder, copies not written (S/Originals)",
                  "S/Wedding/Day1/Album/IMG_1.jpg: link to a folder outside the output folder, copies not written "
                  "(S/800/Wedding)"}},
        // A link inside the output that leads out through another link inside it.
        DropCase{"ALinkOutOfTheOutputThroughAnother", WeddingAndOriginals,
                 [](const test::TempDir& tmp, DiskWithFaults&) {
                     Link(tmp, "../Originals", "S/800/Archive");
                     Link(tmp, "Archive", "S/800/Wedding");
                 },
                 "S/Originals", {"IMG_1.jpg=2000"},
                 {"S/800/Wedding: link to a folder outside the output folder, copies not written (S/Originals)",
                  "S/Wedding/IMG_1.jpg: link to a folder outside the output folder, copies not written (S/800/Wedding)"}},
        // Only the size whose folder is a link loses its copy.
        DropCase{"ALinkOutOfOneSizesOutput", WeddingAndOriginals,
                 [](const test::TempDir& tmp, DiskWithFaults&) { Link(tmp, "../Originals", "S/1200/Wedding"); }, "S",
                 {"1200", "1200/Wedding", "800", "800/Wedding", "800/Wedding/IMG_1.jpg=800", "Originals",
                  "Originals/IMG_1.jpg=2000", "Wedding", "Wedding/IMG_1.jpg=1200"},
                 {"S/1200/Wedding: link to a folder outside the output folder, copies not written (S/Originals)",
                  "S/Wedding/IMG_1.jpg: 1200: link to a folder outside the output folder, copies not written "
                  "(S/1200/Wedding)"},
                 "800,1200"}),
    [](const auto& info) { return std::string(info.param.name); });

// A program of the system by name, from the folders Debian installs programs in; "" when missing.
std::string SystemProgram(const std::string& name) {
    for (const std::string folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        if (access((folder + name).c_str(), X_OK) == 0) return folder + name;
    }
    return "";
}

// A FAT32 card as older systems and many tools mount one: an image file mounted with fusefat at
// card/ in the temp folder (neither root nor a loop device needed). There every spelling of a name
// has an inode number of its own, so only the card can say which names are one. The drop runs
// twice; the second, unchanged run must make nothing and report the same.
class FuseFatCardTest : public drops::DropsFixture<PosixFileSystem> {
protected:
    void SetUp() override {
        if (access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "no FAT card through FUSE here: /dev/fuse: " << ErrnoText(errno);
        fusermount_ = SystemProgram("fusermount");
        const std::string fusefat = SystemProgram("fusefat"), mkfs = SystemProgram("mkfs.vfat");
        if (fusermount_.empty() || fusefat.empty() || mkfs.empty())
            GTEST_SKIP() << "no FAT card through FUSE here: fusermount, fusefat or mkfs.vfat is missing "
                            "(scripts/install-deps.sh build installs them)";
        const std::string image = tmp.WriteFile("card.img", "");
        std::filesystem::resize_file(image, 64 << 20);
        const test::ProgramRun made = test::RunProgram(mkfs, {"-F", "32", "-n", "CARD", image}, tmp.path());
        ASSERT_EQ(made.exitCode, 0) << made.err << made.failure;
        card_ = tmp.MakeDir("card");
        const test::ProgramRun mounted = test::RunProgram(fusefat, {"-o", "rw+", image, card_}, tmp.path());
        struct stat above {}, below {};
        mounted_ = mounted.exitCode == 0 && stat(tmp.path().c_str(), &above) == 0 && stat(card_.c_str(), &below) == 0 &&
                   above.st_dev != below.st_dev;
        if (!mounted_) GTEST_SKIP() << "no FAT card through FUSE here: fusefat: " << mounted.err << mounted.failure;
    }

    void TearDown() override {
        if (!mounted_) return;
        // The driver may still hold the card for a moment after the last write.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (test::RunProgram(fusermount_, {"-u", card_}, tmp.path()).exitCode == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        test::RunProgram(fusermount_, {"-u", "-z", card_}, tmp.path());
        ADD_FAILURE() << "the card stayed busy";
    }

private:
    std::string fusermount_, card_;
    bool mounted_ = false;
};

TEST_P(FuseFatCardTest, TheCardSaysWhichNamesAreOne) {
    const drops::DropCase<PosixFileSystem>& c = GetParam();
    const Strings dropped = c.make(tmp);
    const BatchResult first = Run(dropped);
    EXPECT_EQ(Written(tmp / c.outputRoot), c.written);
    EXPECT_EQ(Reported(first), c.reported);
    EXPECT_EQ(first.converted + first.failed, first.imagesFound);

    const BatchResult again = Run(dropped);
    EXPECT_EQ(Written(tmp / c.outputRoot), c.written);
    EXPECT_EQ(Reported(again), c.reported);
    EXPECT_EQ(again.converted, 0u);
    EXPECT_EQ(again.upToDate, first.converted);
}

// The card takes ASCII names only (fusefat refuses others), so its twins differ in A to Z.
INSTANTIATE_TEST_SUITE_P(
    Card, FuseFatCardTest,
    ::testing::Values(
        drops::DropCase<PosixFileSystem>{"FoldersDifferingInLetterCase", drops::CaseTwins<'W'>, nullptr, "card/800",
                                         {"Wedding", "Wedding/001.jpg=800"},
                                         {"other/wedding/001.jpg: its copy belongs to an earlier source "
                                          "(card/Wedding/001.jpg)"}},
        drops::DropCase<PosixFileSystem>{"FilesDifferingInLetterCase",
                                         [](const test::TempDir& tmp) {
                                             test::WritePhoto(tmp, "card/Day/A.jpg", 1200, 900);
                                             test::WritePhoto(tmp, "other/Day/a.jpg", 900, 1200);
                                             return Strings{tmp / "card/Day", tmp / "other/Day"};
                                         },
                                         nullptr, "card/800", {"Day", "Day/A.jpg=800"},
                                         {"other/Day/a.jpg: its copy belongs to an earlier source (card/Day/A.jpg)"}},
        drops::DropCase<PosixFileSystem>{"DifferentNames",
                                         [](const test::TempDir& tmp) {
                                             test::WritePhoto(tmp, "card/Wedding/001.jpg", 1200, 900);
                                             test::WritePhoto(tmp, "card/Party/001.jpg", 900, 1200);
                                             return Strings{tmp / "card/Wedding", tmp / "card/Party"};
                                         },
                                         nullptr, "card/800",
                                         {"Party", "Party/001.jpg=600", "Wedding", "Wedding/001.jpg=800"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What a file looks like to a re-run check: its bytes' identity and its dates.
struct InodeState {
    ino_t inode;
    struct timespec mtime;
    off_t size;
    bool operator==(const InodeState& o) const {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               size == o.size;
    }
};

// Every entry below the folder open as `dir`, by path relative to it, walked through open folders
// so that trees deeper than the path limit are seen whole.
void StatesBelow(int dir, const std::string& prefix, std::map<std::string, InodeState>* states) {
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

std::map<std::string, InodeState> States(const std::string& folder) {
    std::map<std::string, InodeState> states;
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
    const test::Bytes jpeg = test::MakePhoto(96, 64);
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

// Where the rename dated the copy anew and its dates cannot be set again, the copy is not made
// as asked (every later run would take it for changed): the image fails, and says why.
TEST(DropsModeTest, ACopyWhoseDatesCannotBeSetAgainFails) {
    test::TempDir tmp;
    const std::string source = test::WritePhoto(tmp, "S/a.jpg", 1200, 900);
    DiskWithFaults fs;
    fs.renameDatesAnew = true;
    fs.redateError = EPERM;
    BatchProgress quiet;
    const BatchResult result = RunBatch({source}, "800", quiet, {}, fs);
    EXPECT_EQ(fs.renamesDated, 1);
    EXPECT_EQ(result.converted, 0u);
    EXPECT_EQ(result.failed, 1u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].path, source);
    EXPECT_EQ(result.failures[0].status.Reason(), "cannot write (" + ErrnoText(EPERM) + ")");
    EXPECT_EQ(States(tmp / "S/800").size(), 1u) << "a temporary is left";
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
            ASSERT_TRUE(reported || drops::WidthOf(target + photo) == 96) << "photo at level " << level << " skipped";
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
