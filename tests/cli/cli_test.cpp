// zentavo-shrink as users run it: exit status, output root on stdout, failures on stderr. The
// program prints paths in its platform's syntax ("\\" on Windows): they are compared slashed.
// What needs POSIX itself is in cli_posix_test.cpp.
#ifdef _WIN32
#include <windows.h>

#include "platform/windows_text.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli_test.h"
#include "platform/file_system.h"
#include "scale/scale_kernels.h"
#include "support/bad_input_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo::clitest {

namespace stdfs = std::filesystem;
using test::Slashed;

CliRun RunCli(const Strings& args, const std::string& cwd) {
    const test::ProgramRun run = test::RunProgram(ZENTAVO_SHRINK_PATH, args, cwd);
    if (!run.failure.empty()) ADD_FAILURE() << run.failure;
    return {run.exitCode, test::TextModeLines(run.out), test::TextModeLines(run.err)};
}

Strings Tree(const std::string& dir) {
    Strings names;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir)) {
        names.push_back(stdfs::relative(entry.path(), dir).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void Photo(const test::TempDir& tree, const std::string& path) {
    test::JpegRecipe recipe;
    test::WriteFileBytes(tree.WriteFile(path, ""), test::MakeJpeg(recipe));
}

void CliTest::SetUp() {
    for (const char* name : {"S/W/A.jpg", "S/W/Album/b.jpeg"}) test::WritePhoto(tree, name, 1600, 1200);
    tree.MakeDir("S/empty");
}

std::string CliTest::Expand(std::string text) const {
    for (std::size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, tree.path());
    return text;
}

namespace {

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// The system's text for a name that exists already, as the program reports it.
std::string ExistsText() {
#ifdef _WIN32
    return WindowsErrorText(ERROR_ALREADY_EXISTS);
#else
    return std::strerror(EEXIST);
#endif
}

struct GoodCase {
    const char* name;
    Strings args;
    const char* rootName;
};

class CliGoodTest : public CliTest, public ::testing::WithParamInterface<GoodCase> {};

// Relative paths are taken from the current folder and lose their trailing "/".
TEST_P(CliGoodTest, ConvertsAndPrintsTheOutputRoot) {
    const CliRun run = RunCli(GetParam().args, tree / "S");
    const std::string root = tree / ("S/" + std::string(GetParam().rootName));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Slashed(run.out), Slashed(root + "\n"));
    EXPECT_EQ(run.err, "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed\n");
    EXPECT_EQ(Tree(root), (Strings{"W", "W/A.jpg", "W/Album", "W/Album/b.jpeg"}));
}

INSTANTIATE_TEST_SUITE_P(
    Invocations, CliGoodTest,
    ::testing::Values(GoodCase{"Default", {"W"}, "1000"}, GoodCase{"TrailingSlashes", {"W//"}, "1000"},
                      GoodCase{"EqualsForm", {"--max-side=800", "W"}, "800"},
                      GoodCase{"SpacesAroundTheSize", {"--max-side", " 800 ", "--jobs", "1", "--quality", "90", "W"}, "800"},
                      GoodCase{"DoubleDash", {"--", "W"}, "1000"},
                      GoodCase{"SameOptionTwiceWithOneValue", {"--max-side", "800", "--force", "--max-side=800", "--force", "W"}, "800"},
                      // Room for one of the two photos at a time (each needs about 15 MiB).
                      GoodCase{"MemoryBudgetForOnePhoto", {"--max-memory", "20", "--jobs", "4", "W"}, "1000"},
                      GoodCase{"FullWidthDigits", {"--max-side", "８００", "W"}, "800"},
                      // 128 bytes (2 + 42 x 3) is the longest notice, however few characters that makes.
                      GoodCase{"CopyrightOf128Bytes", {"--copyright", "(c" + Repeated("\xE5\xBD\xB1", 42), "W"}, "1000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, EveryFailureIsOnStderrAsPathAndReason) {
    const std::string bad = tree.WriteFile("S/W/bad.jpg", "not a picture");
    const CliRun run = RunCli({tree / "S/W"}, tree / "S");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Slashed(run.out), Slashed(tree / "S/1000\n"));
    EXPECT_EQ(Slashed(run.err),
              Slashed(bad + ": not a JPEG\nzentavo-shrink: 2 of 3 images converted, 0 already up to date, 1 failed\n"));
}

TEST_F(CliTest, AFolderThatCannotBeCreatedIsReported) {
    const std::string blocker = tree.WriteFile("S/1000/W/Album", "in the way");
    const CliRun run = RunCli({"W"}, tree / "S");
    EXPECT_EQ(run.exitCode, 1);
    // Folder failures first, then the images they cost.
    const std::string err = Slashed(run.err);
    const std::size_t folderLine = err.find(Slashed(blocker + ": cannot create folder"));
    const std::size_t imageLine = err.find(Slashed(tree / "S/W/Album/b.jpeg: cannot write"));
    EXPECT_NE(folderLine, std::string::npos) << run.err;
    EXPECT_NE(imageLine, std::string::npos) << run.err;
    EXPECT_LT(folderLine, imageLine) << run.err;
    EXPECT_NE(run.err.find("1 of 2 images converted, 0 already up to date, 1 failed, 1 target folder not created\n"), std::string::npos)
        << run.err;
}

// Every image converted, but an empty folder of the drop has no counterpart: the run failed.
TEST_F(CliTest, OnlyAFolderFailedExitsOne) {
    const std::string blocker = tree.WriteFile("S/1000/empty", "in the way");
    const CliRun run = RunCli({"W", "empty"}, tree / "S");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Slashed(run.err),
              Slashed(blocker + ": cannot create folder (" + ExistsText() + ")\n" +
                      "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed, 1 target folder not created\n"));
}

// A second run finds both copies up to date and says so, with exit 0; --force makes them again.
// Several sizes: one output root a line on stdout, in the order given.
// A full-width list, as a Chinese input method in full-width mode types it, reads the same.
TEST_F(CliTest, SeveralSizesPrintEachOutputRootInOrder) {
    for (const char* sizes : {"800,1200", "８００，１２００"}) {
        const CliRun run = RunCli({"--force", "--max-side", sizes, "W"}, tree / "S");
        EXPECT_EQ(run.exitCode, 0) << sizes << ": " << run.err;
        EXPECT_EQ(Slashed(run.out), Slashed(tree / "S/800" + "\n" + tree / "S/1200" + "\n")) << sizes;
        EXPECT_EQ(Tree(tree / "S/1200"), (Strings{"W", "W/A.jpg", "W/Album", "W/Album/b.jpeg"})) << sizes;
    }
}

// A size limit no copy can meet: each image fails with the limit named, and no copy is written.
TEST_F(CliTest, AnUnreachableSizeLimitFailsEveryImage) {
    const CliRun run = RunCli({"--max-kb", "1", "W"}, tree / "S");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(Slashed(run.err).find(Slashed(tree / "S/W/A.jpg" + ": cannot fit in 1 KB\n")), std::string::npos) << run.err;
    EXPECT_EQ(Tree(tree / "S/1000"), (Strings{"W", "W/Album"}));
}

// Several sizes under a limit only the small copies meet: each failure names its size, and the
// summary counts the copies of each size; sizes alike in outcome need no such lines.
TEST_F(CliTest, SizesThatDifferInOutcomeAreNamedAndCountedEach) {
    test::WriteFileBytes(tree.WriteFile("S/N/noisy.jpg", ""), test::badinput::NoisyPhoto(1600, 1200));
    const CliRun run = RunCli({"--max-side", "100,1200", "--max-kb", "20", "N"}, tree / "S");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Slashed(run.err), Slashed(tree / "S/N/noisy.jpg" + ": 1200: cannot fit in 20 KB\n" +
                                        "zentavo-shrink: 0 of 1 images converted, 0 already up to date, 1 failed\n"
                                        "zentavo-shrink: size 100: 1 of 1 copies made, 0 already up to date, 0 failed\n"
                                        "zentavo-shrink: size 1200: 0 of 1 copies made, 0 already up to date, 1 failed\n"));
    EXPECT_TRUE(stdfs::exists(tree / "S/100/N/noisy.jpg"));
    EXPECT_FALSE(stdfs::exists(tree / "S/1200/N/noisy.jpg"));

    // Again: the small copy is up to date, so only the large one is made, and still named and
    // counted with the copies found up to date.
    const CliRun again = RunCli({"--max-side", "100,1200", "--max-kb", "20", "N"}, tree / "S");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(Slashed(again.err), Slashed(tree / "S/N/noisy.jpg" + ": 1200: cannot fit in 20 KB\n" +
                                          "zentavo-shrink: 0 of 1 images converted, 0 already up to date, 1 failed\n"
                                          "zentavo-shrink: size 100: 0 of 1 copies made, 1 already up to date, 0 failed\n"
                                          "zentavo-shrink: size 1200: 0 of 1 copies made, 0 already up to date, 1 failed\n"));

    const CliRun alike = RunCli({"--max-side", "150,200", "--max-kb", "20", "N"}, tree / "S");
    EXPECT_EQ(alike.exitCode, 0);
    EXPECT_EQ(alike.err, "zentavo-shrink: 1 of 1 images converted, 0 already up to date, 0 failed\n");
}

TEST_F(CliTest, ReRunCountsUpToDateCopiesAndForceMakesThemAgain) {
    ASSERT_EQ(RunCli({"W"}, tree / "S").exitCode, 0);
    const CliRun again = RunCli({"W"}, tree / "S");
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.err, "zentavo-shrink: 0 of 2 images converted, 2 already up to date, 0 failed\n");
    const CliRun forced = RunCli({"--force", "W"}, tree / "S");
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(forced.err, "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed\n");
}

// A 4 x 2 RGBA PNG: opaque red, half-transparent green, transparent blue, opaque white.
const test::Bytes kMarkPng{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x7f, 0xa8, 0x7d, 0x63, 0x00, 0x00, 0x00,
    0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x08, 0x1b, 0xc0, 0x14, 0x10,
    0x30, 0xa0, 0x0b, 0x00, 0x00, 0x08, 0xb9, 0x10, 0xf1, 0xd9, 0x11, 0xd5, 0xda, 0x00, 0x00, 0x00, 0x00, 0x49,
    0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Marked copies are made again whenever the mark changes, and only then; dropping the mark gives
// back the very bytes of an unmarked run.
TEST_F(CliTest, TheMarkIsPartOfEachCopysRecord) {
    const std::string copy = tree / "S/1000/W/A.jpg";
    test::WriteFileBytes(tree / "S/logo.png", kMarkPng);
    ASSERT_EQ(RunCli({"W"}, tree / "S").exitCode, 0);
    const test::Bytes plain = test::ReadFileBytes(copy);
    const std::string up = "zentavo-shrink: 0 of 2 images converted, 2 already up to date, 0 failed\n";
    struct Step {
        const char* what;
        Strings args;
        const char* err;
    };
    const Step steps[] = {
        {"the mark added", {"--watermark", "logo.png", "W"}, kDone2},
        {"the same again", {"W", "--watermark", "logo.png"}, up.c_str()},
        {"another opacity", {"--watermark", "logo.png", "--watermark-opacity", "80", "W"}, kDone2},
        {"another place", {"--watermark", "logo.png", "--watermark-opacity", "80", "--watermark-place", "tile", "W"}, kDone2},
        {"another size", {"--watermark", "logo.png", "--watermark-opacity", "80", "--watermark-place", "tile",
                          "--watermark-size", "60", "W"}, kDone2},
        {"the same again", {"--watermark-size=60", "--watermark-place=TILE", "--watermark-opacity=80",
                            "--watermark=logo.png", "W"}, up.c_str()},
        {"the mark taken away", {"W"}, kDone2},
    };
    for (const Step& step : steps) {
        const CliRun run = RunCli(step.args, tree / "S");
        EXPECT_EQ(run.exitCode, 0) << step.what;
        EXPECT_EQ(run.err, step.err) << step.what;
        if (std::string(step.what) == "the mark added") {
            EXPECT_NE(test::ReadFileBytes(copy), plain);
        }
    }
    EXPECT_EQ(test::ReadFileBytes(copy), plain);
    // Another logo under the same name: the digest of its bytes is in the record, not its path.
    ASSERT_EQ(RunCli({"--watermark", "logo.png", "W"}, tree / "S").err, kDone2);
    test::Bytes other = kMarkPng;
    test::WriteFileBytes(tree / "S/moved.png", other);
    EXPECT_EQ(RunCli({"--watermark", "moved.png", "W"}, tree / "S").err, up);
    test::WriteFileBytes(tree / "S/logo.png", test::ReadFileBytes(tree / "S/W/A.jpg"));
    EXPECT_EQ(RunCli({"--watermark", "logo.png", "W"}, tree / "S").err, kDone2);
}

// A damaged mark is a usage error before anything is written, with libpng's reason.
TEST_F(CliTest, ADamagedMarkIsRefusedBeforeAnythingIsWritten) {
    test::Bytes cut(kMarkPng.begin(), kMarkPng.begin() + 50);
    test::WriteFileBytes(tree / "S/cut.png", cut);
    test::Bytes badCrc = kMarkPng;
    badCrc[30] ^= 0x01;  // IHDR's CRC
    test::WriteFileBytes(tree / "S/crc.png", badCrc);
    test::WriteFileBytes(tree / "S/text.png", test::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {{"cut.png", "corrupt or truncated data (PNG: "},
                 {"crc.png", "corrupt or truncated data (PNG: "},
                 {"text.png", "neither a PNG nor a JPEG picture"}};
    for (const auto& c : cases) {
        const Strings before = Tree(tree.path());
        const CliRun run = RunCli({"--watermark", c.file, "W"}, tree / "S");
        EXPECT_EQ(run.exitCode, 2) << c.file;
        EXPECT_NE(run.err.find(std::string("--watermark '") + c.file + "': " + c.reason), std::string::npos) << run.err;
        EXPECT_EQ(Tree(tree.path()), before) << c.file;
    }
}

}  // namespace

TEST_P(CliRefusedTest, ExitsTwoAndWritesNothing) {
    const Strings before = Tree(tree.path());
    const CliRun run = RunCli(GetParam().args, tree / "S");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(Tree(tree.path()), before);
}

// Arguments that are bytes rather than text (a copyright notice that is not UTF-8) are refused
// too; Windows hands a program its arguments as UTF-16, so those are in cli_posix_test.cpp.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CliRefusedTest,
    ::testing::Values(RefusedCase{"NoPath", {}, "no PATH given"},
                      RefusedCase{"EmptyPath", {"W", ""}, "empty PATH"},
                      RefusedCase{"UnknownOption", {"--size", "800", "W"}, "unknown option '--size'"},
                      RefusedCase{"MissingValue", {"W", "--max-side"}, "needs a value"},
                      RefusedCase{"QualityOutOfRange", {"--quality", "0", "W"}, "--quality"},
                      RefusedCase{"JobsNotANumber", {"--jobs", "two", "W"}, "--jobs"},
                      RefusedCase{"MaxMemoryZero", {"--max-memory", "0", "W"}, "--max-memory"},
                      RefusedCase{"MaxMemoryUnit", {"--max-memory=2GB", "W"}, "--max-memory"},
                      RefusedCase{"MaxKbZero", {"--max-kb", "0", "W"}, "--max-kb"},
                      RefusedCase{"CopyrightEmpty", {"--copyright=", "W"}, "--copyright"},
                      RefusedCase{"CopyrightOver128Bytes", {"--copyright", std::string(43, 'x') + std::string(43, 'y') + std::string(43, 'z'), "W"}, "--copyright"},
                      RefusedCase{"CopyrightWithALineBreak", {"--copyright", "(c) A\nB", "W"}, "--copyright"},
                      RefusedCase{"NoSizeInTheList", {"--max-side", "0，0", "W"}, "must be above 0"},
                      RefusedCase{"MaxSideZero", {"--max-side", "0", "W"}, "must be above 0"},
                      // The size box's reading (leading digits) is not the command line's.
                      RefusedCase{"MaxSideLetters", {"--max-side", "abc", "W"}, "--max-side takes sizes in pixels"},
                      RefusedCase{"MaxSideNegative", {"--max-side", "-5", "W"}, "not '-5'"},
                      RefusedCase{"MaxSideWithAUnit", {"--max-side", "800px", "W"}, "not '800px'"},
                      RefusedCase{"MaxSideOfAPhotoName", {"--max-side=1.jpg", "W"}, "not '1.jpg'"},
                      RefusedCase{"MaxSideEmpty", {"--max-side=", "W"}, "--max-side takes sizes in pixels"},
                      RefusedCase{"MaxSideWithAnEmptyItem", {"--max-side", "800,,1200", "W"}, "not '800,,1200'"},
                      RefusedCase{"MaxSideTwice", {"--max-side", "800", "W", "--max-side", "1200"},
                                  "option '--max-side' given twice with different values, '800' and '1200'"},
                      RefusedCase{"QualityTwice", {"--quality=90", "--quality", "75", "W"}, "'90' and '75'"},
                      RefusedCase{"NoJpeg", {"empty", "missing.png"}, "no JPEG files"},
                      // The mark is read and decoded before anything is written.
                      RefusedCase{"WatermarkMissing", {"--watermark", "logo.png", "W"},
                                  "--watermark 'logo.png': cannot open"},
                      RefusedCase{"WatermarkAFolder", {"--watermark", "empty", "W"}, "not a regular file"},
                      RefusedCase{"WatermarkEmpty", {"--watermark=", "W"}, "--watermark needs the mark file's path"},
                      RefusedCase{"WatermarkPlaceUnknown", {"--watermark", "W/A.jpg", "--watermark-place", "middle", "W"},
                                  "--watermark-place must be top-left"},
                      RefusedCase{"WatermarkSizeZero", {"--watermark", "W/A.jpg", "--watermark-size", "0", "W"},
                                  "--watermark-size must be a whole percentage from 1 to 100, not '0'"},
                      RefusedCase{"WatermarkSizeOver100", {"--watermark", "W/A.jpg", "--watermark-size=101", "W"},
                                  "not '101'"},
                      RefusedCase{"WatermarkSizeFraction", {"--watermark", "W/A.jpg", "--watermark-size=2.5", "W"},
                                  "not '2.5'"},
                      RefusedCase{"WatermarkOpacityOver100", {"--watermark", "W/A.jpg", "--watermark-opacity", "150", "W"},
                                  "--watermark-opacity must be a whole percentage from 0 to 100, not '150'"},
                      RefusedCase{"WatermarkOpacityNegative", {"--watermark", "W/A.jpg", "--watermark-opacity=-1", "W"},
                                  "not '-1'"},
                      RefusedCase{"WatermarkValuesWithoutAFile", {"--watermark-place", "tile", "W"},
                                  "need --watermark FILE"},
                      RefusedCase{"WatermarkTwice", {"--watermark", "a.png", "W", "--watermark", "b.png"},
                                  "'a.png' and 'b.png'"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Each argument reaches the program whole and unchanged, whatever it holds (on Windows the
// command line is one string the program splits again): --quality names its value back, with a
// backslash doubled where it can be part of a name (not on Windows, where it only separates).
TEST_F(CliTest, EveryArgumentArrivesAsTyped) {
    const struct {
        const char* value;
        const char* shownOnPosix;
    } cases[] = {
        {"", ""},
        {"a b", "a b"},
        {"\"", "\""},
        {"a\"b c", "a\"b c"},
        {"a\\\"b", "a\\\\\"b"},        // a backslash before a quote
        {"a b\\", "a b\\\\"},            // a backslash before the closing quote
        {"a\\\\b c", "a\\\\\\\\b c"},  // backslashes before anything else stay as they are
        {"a\\b", "a\\\\b"},
        {"\xE5\xBD\xB1 \xE6\xA5\xBC", "\xE5\xBD\xB1 \xE6\xA5\xBC"},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        const std::string shown = c.value;
#else
        const std::string shown = c.shownOnPosix;
#endif
        const CliRun run = RunCli({"--quality", c.value, "W"}, tree / "S");
        EXPECT_EQ(run.exitCode, 2) << c.value;
        EXPECT_NE(run.err.find("not '" + shown + "'\n"), std::string::npos) << c.value << ": " << run.err;
    }
}

struct MissingCase {
    const char* name;
    Strings args;
    int exitCode;
    const char* root;      // output root below S, "" when nothing was written
    const char* messages;  // what stderr starts with
};

class CliMissingPathTest : public CliTest, public ::testing::WithParamInterface<MissingCase> {};

// A PATH that names nothing is reported as typed; the others run as one drop without it.
TEST_P(CliMissingPathTest, IsReportedAndLeftOut) {
    const MissingCase& c = GetParam();
    const CliRun run = RunCli(c.args, tree / "S");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err.rfind(c.messages, 0), 0u) << run.err;
    if (*c.root == '\0') {
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(stdfs::exists(tree / "S/1000"));
    } else {
        EXPECT_EQ(Slashed(run.out), Slashed(tree / c.root + "\n"));
        EXPECT_EQ(Tree(tree / c.root), (Strings{"W", "W/A.jpg", "W/Album", "W/Album/b.jpeg"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Missing, CliMissingPathTest,
    ::testing::Values(
        MissingCase{"OnlyPath", {"/typo/path"}, 2, "", "/typo/path: no such file or folder\nzentavo-shrink: none"},
        MissingCase{"AllMissing", {"Wx", "W/A.jpg/x"}, 2, "",
                    "Wx: no such file or folder\nW/A.jpg/x: no such file or folder\nzentavo-shrink: none"},
        // The base folder then comes from the first PATH that exists.
        MissingCase{"FirstMissing", {"nowhere/W", "W"}, 1, "S/1000",
                    "nowhere/W: no such file or folder\nzentavo-shrink: 2 of 2 images converted"},
        MissingCase{"LastMissing", {"W", "W2/"}, 1, "S/1000",
                    "W2/: no such file or folder\nzentavo-shrink: 2 of 2 images converted"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every file below `dir` with its identity, size and modification time: equal before and after a
// run that wrote nothing.
std::map<std::string, std::string> FileStates(const std::string& dir) {
    std::map<std::string, std::string> states;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir)) {
        const FileStamp stamp = SystemFileSystem().StatNoFollow(entry.path().string());
        states[entry.path().string()] = std::to_string(stamp.id.volume) + ":" + std::to_string(stamp.id.index) + " " +
                                        std::to_string(stamp.size) + " " + std::to_string(stamp.modified.seconds) +
                                        "." + std::to_string(stamp.modified.nanos);
    }
    return states;
}

// A file of the bytes `bytes` at `relative` below `tree`, its name taken as UTF-8 on every
// platform, creating its folders.
void WriteNamed(const test::TempDir& tree, const std::string& relative, const std::string& bytes) {
    const std::string utf8 = tree / relative;
    const stdfs::path path(std::u8string(utf8.begin(), utf8.end()));
    stdfs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << utf8;
}

}  // namespace

std::string CliDropTest::Report(std::size_t converted, std::size_t upToDate) const {
    const DropCase& c = GetParam();
    std::string report;
    for (const std::string& line : c.failures) report += Expand(line) + "\n";
    return report + "zentavo-shrink: " + std::to_string(converted) + " of " + std::to_string(c.images) +
           " images converted, " + std::to_string(upToDate) + " already up to date, " +
           std::to_string(c.failures.size()) + " failed\n";
}

// How a PATH is read and what is printed, on the first run and on an unchanged re-run, which
// writes nothing and reports the same.
TEST_P(CliDropTest, ReadsThePathsAndReportsEveryImage) {
    const DropCase& c = GetParam();
    test::JpegRecipe recipe;
    for (const std::string& name : c.extra) {
        if (name.find("bad") != std::string::npos) {
            WriteNamed(tree, name, "not a picture");
        } else {
            const test::Bytes photo = test::MakeJpeg(recipe);
            WriteNamed(tree, name, std::string(photo.begin(), photo.end()));
        }
    }
    tree.MakeDir(c.cwd);
    const int exitCode = c.failures.empty() ? 0 : 1;
    const std::size_t converted = c.images - c.failures.size();

    const CliRun run = RunCli(c.args, tree / c.cwd);
    EXPECT_EQ(run.exitCode, exitCode);
    EXPECT_EQ(Slashed(run.out), Slashed(Expand(c.root) + "\n"));
    EXPECT_EQ(Slashed(run.err), Slashed(Report(converted, 0)));
    EXPECT_EQ(Tree(Expand(c.root)), c.written);

    const auto before = FileStates(tree.path());
    const CliRun again = RunCli(c.args, tree / c.cwd);
    EXPECT_EQ(FileStates(tree.path()), before) << "the unchanged re-run wrote something";
    EXPECT_EQ(again.exitCode, exitCode);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(Slashed(again.err), Slashed(Report(0, converted)));
}

// Names with line breaks, other ASCII controls or a backslash, which Windows names cannot hold,
// are in cli_posix_test.cpp.
INSTANTIATE_TEST_SUITE_P(
    Drops, CliDropTest,
    ::testing::Values(
        // "." is the folder itself: its copies go beside it, never inside it.
        DropCase{"Dot", "S/W", {"."}, {}, "{T}/S/1000", kWritten, 2, {}},
        DropCase{"DotDot", "S/W/Album", {".."}, {}, "{T}/S/1000", kWritten, 2, {}},
        DropCase{"DotsAndDoubledSlashes", "S/empty", {"..//W/./Album/..//"}, {}, "{T}/S/1000", kWritten, 2, {}},
        // The walk of S meets S/1000, this run's output, on the re-run.
        DropCase{"AFolderWithItsParent", "S", {"W", "."}, {}, "{T}/S/1000",
                 {"S", "S/W", "S/W/A.jpg", "S/W/Album", "S/W/Album/b.jpeg", "S/empty", "W", "W/A.jpg", "W/Album",
                  "W/Album/b.jpeg"},
                 4, {}},
        DropCase{"TwoFoldersOfOneName", "T", {"../S/W", "W"}, {"T/W/A.jpg", "T/W/c.jpg"}, "{T}/S/1000",
                 {"W", "W/A.jpg", "W/Album", "W/Album/b.jpeg", "W/c.jpg"}, 4,
                 {"{T}/T/W/A.jpg: its copy belongs to an earlier source ({T}/S/W/A.jpg)"}},
        // The C1 controls are U+0080 to U+009F; U+00A0 is printable.
        DropCase{"C1ControlsInNames", "S", {"c1"}, {"S/c1/bad\xC2\x80\xC2\x9F\xC2\xA0.jpg"}, "{T}/S/1000", {"c1"}, 1,
                 {"{T}/S/c1/bad\\u0080\\u009f\xC2\xA0.jpg: not a JPEG"}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Temporaries a killed run left, named as each platform's writes name them.
#ifdef _WIN32
const char* const kLeftTemporaries[] = {"S/1000/W/.zentavo-A.jpg.0a1b2c3d.tmp",
                                        "S/1000/W/Album/.zentavo-b.jpeg.a1b2c3d4.tmp",
                                        "S/1000/.zentavo-x.jpg.00000000.tmp"};
#else
const char* const kLeftTemporaries[] = {"S/1000/W/.zentavo-A.jpg.Xy12zQ", "S/1000/W/Album/.zentavo-b.jpeg.a1B2c3",
                                        "S/1000/.zentavo-x.jpg.000000"};
#endif

}  // namespace

TEST_P(CliAuditTest, WritesWhatTheUserMeantAndSaysWhatItLeftOut) {
    const AuditCase& c = GetParam();
    if (c.make) c.make(tree);
    const CliRun run = RunCli(c.args, tree / "S");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(Slashed(run.out), Slashed(Expand(c.out)));
    EXPECT_EQ(Slashed(run.err), Slashed(Expand(c.err)));
    if (!c.tree.empty()) {
        EXPECT_EQ(Tree(tree / c.root), c.tree);
    }
}

// Links, and names differing in letter case on a disk that tells them apart, are in
// cli_posix_test.cpp; Windows ignores letter case on every disk, which tests/windows/cases.sh
// checks end to end.
INSTANTIATE_TEST_SUITE_P(
    Audit, CliAuditTest,
    ::testing::Values(
        // `zentavo-shrink --max-side 800 *` in a folder holding a photo named like an option: the
        // shell hands that name over among the other arguments, where it must not pass for a
        // second size; with "--" before the "*" it is converted as a photo.
        AuditCase{"APhotoNamedLikeAnOptionBeforeDoubleDashIsRefused",
                  [](const test::TempDir& t) {
                      for (const char* name : {"S/--max-side=1.jpg", "S/a.jpg", "S/b.jpg"}) Photo(t, name);
                  },
                  {"--max-side", "800", "--max-side=1.jpg", "a.jpg", "b.jpg"}, 2, "",
                  "zentavo-shrink: option '--max-side' given twice with different values, '800' and '1.jpg' (PATHs "
                  "that start with \"-\" go after \"--\")\nTry 'zentavo-shrink --help'.\n",
                  "S", {"--max-side=1.jpg", "W", "W/A.jpg", "W/Album", "W/Album/b.jpeg", "a.jpg", "b.jpg", "empty"}},
        AuditCase{"APhotoNamedLikeAnOptionAfterDoubleDashIsConverted",
                  [](const test::TempDir& t) {
                      for (const char* name : {"S/--max-side=1.jpg", "S/a.jpg", "S/b.jpg"}) Photo(t, name);
                  },
                  {"--max-side", "800", "--", "--max-side=1.jpg", "a.jpg", "b.jpg"}, 0, "{T}/S/800\n",
                  "zentavo-shrink: 3 of 3 images converted, 0 already up to date, 0 failed\n", "S/800",
                  {"--max-side=1.jpg", "a.jpg", "b.jpg"}},
        AuditCase{"LastRunsOutputFolderDroppedAgainIsRefused",
                  [](const test::TempDir& t) { Photo(t, "S/1000/a.jpg"); }, {"1000"}, 1, "",
                  "zentavo-shrink: {T}/S/1000 is the output folder of this size itself: its copies would go into it; "
                  "give the folder that holds the photos, or another size; nothing written\n",
                  "S/1000", {"a.jpg"}},
        AuditCase{"AnOutputFolderAmongOtherItemsIsRefused",
                  [](const test::TempDir& t) { Photo(t, "S/800/a.jpg"); }, {"--max-side", "1000,800", "W", "800"}, 1,
                  "",
                  "zentavo-shrink: {T}/S/800 is the output folder of this size itself: its copies would go into it; "
                  "give the folder that holds the photos, or another size; nothing written\n",
                  "S", {"800", "800/a.jpg", "W", "W/A.jpg", "W/Album", "W/Album/b.jpeg", "empty"}},
        // A run killed while writing left its temporaries; only those carry our prefix and a
        // random tail. A user's own files of our prefix stay, those long enough to reach the look
        // at the tail (".XXXXXX", on Windows ".xxxxxxxx.tmp") included.
        AuditCase{"TemporariesOfAKilledRunAreRemoved",
                  [](const test::TempDir& t) {
                      for (const char* name : kLeftTemporaries) t.WriteFile(name, "half");
                      for (const char* name : {"S/1000/W/.zentavo-notes", "S/1000/W/.zentavo-wedding-notes",
                                               "S/1000/W/.zentavo-wedding-notes.tmp", "S/1000/W/.A.jpg.Xy12zQ",
                                               "S/1000/W/mine.txt"})
                          t.WriteFile(name, "half");
                  },
                  {"W"}, 0, "{T}/S/1000\n", kDone2, "S/1000",
                  {"W", "W/.A.jpg.Xy12zQ", "W/.zentavo-notes", "W/.zentavo-wedding-notes", "W/.zentavo-wedding-notes.tmp",
                   "W/A.jpg", "W/Album", "W/Album/b.jpeg", "W/mine.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

TEST_F(CliTest, Help) {
    const CliRun help = RunCli({"--help"}, tree.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: zentavo-shrink", 0), 0u) << help.out;
    // How to pass a shell's "*" that may hold a name starting with "-".
    EXPECT_NE(help.out.find("\n                     zentavo-shrink --max-side 800 -- *\n"), std::string::npos) << help.out;
}

// --version names the kernel set ZENTAVO_SIMD chose: the asked-for one where the processor has it,
// else the best.
TEST_F(CliTest, VersionNamesTheKernelsInUse) {
    const char* best = ScaleKernelsOf(KernelSet::kAvx2)   ? "avx2"
                       : ScaleKernelsOf(KernelSet::kSse2) ? "sse2"
                                                          : "portable";
    const char* sse2 = ScaleKernelsOf(KernelSet::kSse2) ? "sse2" : "portable";
    const char* saved = std::getenv("ZENTAVO_SIMD");
    const std::string restore = saved != nullptr ? saved : "";
    const struct {
        const char* request;  // nullptr: unset
        const char* expected;
    } cases[] = {{nullptr, best}, {"portable", "portable"}, {"sse2", sse2}, {"avx2", best}, {"fastest", best}};
    for (const auto& c : cases) {
        test::SetEnvironment("ZENTAVO_SIMD", c.request);
        const CliRun version = RunCli({"--version"}, tree.path());
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.out, std::string("zentavo-shrink " ZENTAVO_TEST_VERSION "\nscaler kernels: ") + c.expected + "\n")
            << "ZENTAVO_SIMD=" << (c.request != nullptr ? c.request : "(unset)");
    }
    test::SetEnvironment("ZENTAVO_SIMD", saved != nullptr ? restore.c_str() : nullptr);
}

}  // namespace
}  // namespace zentavo::clitest
