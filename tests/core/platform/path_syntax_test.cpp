// The platform's path rules: roots, absolute paths, the last separator, and the command line's
// paths made into the paths of a drop. One table per platform; each runs where it applies.
#include <gtest/gtest.h>

#include <string>

#include "batch/command_line_path.h"
#include "batch/mirror.h"
#include "platform/path_syntax.h"
#include "batch/target_path.h"
#ifdef _WIN32
#include "platform/windows_text.h"
#endif

namespace zentavo {
namespace {

// One row of the syntax table: the path and what each of the three functions must return for it.
// For example, "D:\\x.jpg" has a root of 3 characters ("D:\\"), is absolute, and has the base
// folder "D:".
struct SyntaxCase {
    const char* name;
    const char* path;
    std::size_t root;       // PathRootLength
    bool absolute;          // IsAbsolutePath
    const char* base;       // BaseFolderOf: the path up to its last separator, a root itself
};

class PathSyntaxTest : public ::testing::TestWithParam<SyntaxCase> {};

// The three answers are checked on the same path, so one row fixes how the functions agree. For
// "D:\\" the root length counts the separator, but the base folder drops it.
TEST_P(PathSyntaxTest, RootAbsoluteAndBaseFolder) {
    const SyntaxCase& c = GetParam();
    EXPECT_EQ(PathRootLength(c.path), c.root);
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute);
    EXPECT_EQ(BaseFolderOf(c.path), c.base);
}

// Names each generated test after the row's name field, which gives names like
// "Posix/PathSyntaxTest.RootAbsoluteAndBaseFolder/Deep". The lambda is generic, so it serves every
// table here whose rows have a name field; gtest rejects a name that is repeated or that has
// characters other than letters, digits and underscores.
const auto kName = [](const auto& info) { return std::string(info.param.name); };

#ifndef _WIN32

// Under POSIX only "/" separates names and only a leading "/" is a root. A backslash or "D:" is
// part of an ordinary name, so "D:/x.jpg" is relative with base "D:". A path in the root has an
// empty base, and a path with no separator is its own base.
INSTANTIATE_TEST_SUITE_P(
    Posix, PathSyntaxTest,
    ::testing::Values(SyntaxCase{"Root", "/", 1, true, ""}, SyntaxCase{"InRoot", "/x.jpg", 1, true, ""},
                      SyntaxCase{"Deep", "/a/b/x.jpg", 1, true, "/a/b"},
                      SyntaxCase{"Relative", "a/x.jpg", 0, false, "a"},
                      SyntaxCase{"NameOnly", "x.jpg", 0, false, "x.jpg"},
                      SyntaxCase{"BackslashIsAName", "/a\\b.jpg", 1, true, ""},
                      SyntaxCase{"DriveIsAName", "D:/x.jpg", 0, false, "D:"}),
    kName);

#else

// One row of the drop table: the path as typed on the command line, the current folder it is
// resolved against, and the absolute path the drop must get.
struct DroppedCase {
    const char* name;
    const char* path;
    const char* cwd;
    const char* dropped;
};

// The POSIX rules are in command_line_path_test.cpp.
class DroppedPathTest : public ::testing::TestWithParam<DroppedCase> {};

// Every result must be absolute and must not end in a separator, except a bare drive root such as
// "E:\\".
TEST_P(DroppedPathTest, IsAbsoluteWithoutTrailingSeparator) {
    EXPECT_EQ(PathAsDropped(GetParam().path, GetParam().cwd), GetParam().dropped);
}

// Both slashes separate names here. Root lengths include the separator after the root:
// "\\\\nas\\photos" is 12 characters, and 13 with its trailing backslash.
// "\\\\?\\UNC\\nas\\photos" is 8 prefix characters plus 10. "D:x.jpg" and "\\a\\x.jpg" have roots
// but are not absolute, since they depend on the current folder or drive.
INSTANTIATE_TEST_SUITE_P(
    Windows, PathSyntaxTest,
    ::testing::Values(SyntaxCase{"DriveRoot", "D:\\", 3, true, "D:"},
                      SyntaxCase{"InDriveRoot", "D:\\x.jpg", 3, true, "D:"},
                      SyntaxCase{"ForwardSlashes", "D:/a/x.jpg", 3, true, "D:/a"},
                      SyntaxCase{"MixedSlashes", "D:\\a/b\\x.jpg", 3, true, "D:\\a/b"},
                      SyntaxCase{"DriveRelative", "D:x.jpg", 2, false, "D:x.jpg"},
                      SyntaxCase{"RootOfCurrentDrive", "\\a\\x.jpg", 1, false, "\\a"},
                      SyntaxCase{"Share", "\\\\nas\\photos\\a\\x.jpg", 13, true, "\\\\nas\\photos\\a"},
                      SyntaxCase{"ShareRootOnly", "\\\\nas\\photos", 12, true, "\\\\nas\\photos"},
                      SyntaxCase{"ShareRootWithSlash", "\\\\nas\\photos\\", 13, true, "\\\\nas\\photos"},
                      SyntaxCase{"LongShareRoot", "\\\\?\\UNC\\nas\\photos", 18, true, "\\\\?\\UNC\\nas\\photos"},
                      SyntaxCase{"LongDriveRoot", "\\\\?\\D:\\", 7, true, "\\\\?\\D:"},
                      SyntaxCase{"LongDrive", "\\\\?\\D:\\a\\x.jpg", 7, true, "\\\\?\\D:\\a"},
                      SyntaxCase{"LongShare", "\\\\?\\UNC\\nas\\photos\\x.jpg", 19, true, "\\\\?\\UNC\\nas\\photos"},
                      SyntaxCase{"Relative", "a\\x.jpg", 0, false, "a"}),
    kName);

// Relative paths are joined to the current folder. Slashes are turned into backslashes, and
// repeated or trailing separators are dropped. A leading backslash takes the root of the current
// folder, whether that is a drive or a share. "d:W" matches the current drive without regard to
// case, so it joins "D:\\S". "E:W", on another drive, is placed under "E:\\".
INSTANTIATE_TEST_SUITE_P(
    Windows, DroppedPathTest,
    ::testing::Values(DroppedCase{"Relative", "W", "D:\\S", "D:\\S\\W"},
                      DroppedCase{"RelativeInDriveRoot", "W", "D:\\", "D:\\W"},
                      DroppedCase{"SlashesTurnedAndTrailingOnesRemoved", "W/A//", "D:\\S", "D:\\S\\W\\A"},
                      DroppedCase{"DriveRootStays", "E:\\", "D:\\S", "E:\\"},
                      DroppedCase{"DriveRootWithSlash", "E:/", "D:\\S", "E:\\"},
                      DroppedCase{"AbsoluteKept", "E:\\T\\x.jpg", "D:\\S", "E:\\T\\x.jpg"},
                      DroppedCase{"ShareKept", "//nas/photos/W/", "D:\\S", "\\\\nas\\photos\\W"},
                      DroppedCase{"RootOfCurrentDrive", "\\T", "D:\\S", "D:\\T"},
                      DroppedCase{"RootOfCurrentShare", "\\T", "\\\\nas\\photos\\S", "\\\\nas\\photos\\T"},
                      DroppedCase{"CurrentDriveRelative", "d:W", "D:\\S", "D:\\S\\W"},
                      DroppedCase{"OtherDriveRelative", "E:W", "D:\\S", "E:\\W"}),
    kName);

// One row of the long-form table: a UTF-8 path and the wide path SystemPath must return for it.
struct SystemPathCase {
    const char* name;
    const char* path;
    const wchar_t* system;
};

class SystemPathTest : public ::testing::TestWithParam<SystemPathCase> {};

// The long form takes every name literally, so it must get what the short form would resolve.
TEST_P(SystemPathTest, IsTheLongFormOfTheSamePlace) {
    // Wrapping the expected literal in std::wstring makes EXPECT_EQ compare the characters rather
    // than the pointers.
    EXPECT_EQ(SystemPath(GetParam().path), std::wstring(GetParam().system));
}

// Drive paths get the "\\\\?\\" prefix and share paths get "\\\\?\\UNC\\". Slashes are turned,
// repeats and trailing separators are dropped, and "." and ".." are resolved, with ".." stopping
// at the drive root or the share. A path already in long form is kept as given, ".." included. A
// relative path is only converted to wide text. On Windows wchar_t is 16 bits, so the emoji in the
// Unicode row is a surrogate pair.
INSTANTIATE_TEST_SUITE_P(
    Windows, SystemPathTest,
    ::testing::Values(
        SystemPathCase{"Drive", "D:\\a\\x.jpg", L"\\\\?\\D:\\a\\x.jpg"},
        SystemPathCase{"DriveRoot", "D:\\", L"\\\\?\\D:\\"},
        SystemPathCase{"SlashesAndRepeats", "D:/a//b/", L"\\\\?\\D:\\a\\b"},
        SystemPathCase{"DotsResolved", "D:\\a\\.\\b\\..\\c", L"\\\\?\\D:\\a\\c"},
        SystemPathCase{"NeverAboveTheRoot", "D:\\..\\..\\a", L"\\\\?\\D:\\a"},
        SystemPathCase{"Share", "\\\\nas\\photos\\a", L"\\\\?\\UNC\\nas\\photos\\a"},
        SystemPathCase{"ShareDotDotStaysInShare", "\\\\nas\\photos\\..\\a", L"\\\\?\\UNC\\nas\\photos\\a"},
        SystemPathCase{"LongFormKept", "\\\\?\\D:\\a\\..\\b", L"\\\\?\\D:\\a\\..\\b"},
        SystemPathCase{"Unicode", "D:\\婚礼\\写真😀.jpg", L"\\\\?\\D:\\\u5a5a\u793c\\\u5199\u771f\U0001F600.jpg"},
        SystemPathCase{"RelativeOnlyConverted", "a\\b", L"a\\b"}),
    kName);

#endif

// The drive root or share of a drop exists and is never created; below it everything is.
TEST(CreateFolderPathTest, NeverCreatesARoot) {
    // A FileSystem stub that reports every folder as newly made and records it. Every other call
    // returns a default value, so only CreateFolderPath's calls to MakeFolder matter.
    struct NoDisk : FileSystem {
        FileStamp Stat(const std::string&) override { return {}; }
        FileStamp StatNoFollow(const std::string&) override { return {}; }
        Status OpenSource(const std::string&, std::unique_ptr<SourceReader>*, FileStamp*) override { return {}; }
        Status ReadHead(const std::string&, unsigned char*, std::size_t, std::size_t*) override { return {}; }
        Status WriteReplacing(const std::string&, const unsigned char*, std::size_t, const FileStamp*) override {
            return {};
        }
        Status ListFolder(const std::string&, const std::function<void(const std::string&)>&) override { return {}; }
        Status MakeFolder(const std::string& path, bool* exists) override {
            *exists = false;
            made.push_back(path);
            return {};
        }
        Status CurrentFolder(std::string*) override { return {}; }
        MachineMemory Memory() override { return {}; }
        // The paths MakeFolder was asked for, in call order. A root reaching this list would make
        // the comparison below fail.
        std::vector<std::string> made;
    } disk;
#ifdef _WIN32
    ASSERT_TRUE(CreateFolderPath("D:\\", disk).ok());
    ASSERT_TRUE(CreateFolderPath("\\\\nas\\photos", disk).ok());
    ASSERT_TRUE(CreateFolderPath("\\\\nas\\photos\\800", disk).ok());
    // Three calls yield one folder: the drive root and the share alone ask for nothing, and the
    // share stays out of the list for the path below it.
    EXPECT_EQ(disk.made, std::vector<std::string>{"\\\\nas\\photos\\800"});
#else
    ASSERT_TRUE(CreateFolderPath("/", disk).ok());
    // The trailing separator is dropped before the folder is made, so the recorded path is "/800".
    ASSERT_TRUE(CreateFolderPath("/800/", disk).ok());
    EXPECT_EQ(disk.made, std::vector<std::string>{"/800"});
#endif
}

}  // namespace
}  // namespace zentavo
