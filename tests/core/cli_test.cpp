// zentavo-shrink as users run it: exit status, output root on stdout, failures on stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "test_jpeg.h"

namespace zentavo {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;

// exitCode stays -1 when the fork fails or the child does not exit normally.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const std::string& path) {
    const test::Bytes bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs the program in `cwd` with stdout and stderr captured in files (so stderr is no terminal).
CliRun RunCli(const Strings& args, const std::string& cwd, const test::TempDir& capture) {
    // The capture folder is separate from the tree, so out.txt and err.txt never show up in the
    // Tree listings the tests compare.
    const std::string outPath = capture / "out.txt", errPath = capture / "err.txt";
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both files are opened before chdir. Exit code 127 marks a child that failed to set up,
        // so it never passes as a run of the program.
        if (out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // argv[0] is the program's path. The const_casts only satisfy execv's char* parameter.
        std::vector<char*> argv{const_cast<char*>(ZENTAVO_SHRINK_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs the argument list to end with a null pointer.
        argv.push_back(nullptr);
        execv(ZENTAVO_SHRINK_PATH, argv.data());
        // This line runs only if execv fails; _exit leaves the child without running the test
        // process's exit handlers.
        _exit(127);
    }
    CliRun run;
    int status = 0;
    // WEXITSTATUS is read only after WIFEXITED holds, so a child killed by a signal keeps -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}

// Paths are relative to dir and sorted, so comparing two trees does not depend on listing order.
Strings Tree(const std::string& dir) {
    Strings names;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir)) {
        names.push_back(stdfs::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A studio folder S with W/A.jpg and W/Album/b.jpeg, and an empty folder S/empty.
class CliTest : public ::testing::Test {
protected:
    // Two 1600x1200 JPEGs. WriteFile creates each file empty and returns its path, and
    // WriteFileBytes then fills it.
    void SetUp() override {
        test::JpegRecipe recipe;
        recipe.width = 1600;
        recipe.height = 1200;
        for (const char* name : {"S/W/A.jpg", "S/W/Album/b.jpeg"}) {
            test::WriteFileBytes(tree.WriteFile(name, ""), test::MakeJpeg(recipe));
        }
        // S/empty is never given as a path by the good runs. The NoJpeg refusal names it.
        tree.MakeDir("S/empty");
    }
    test::TempDir tree;
    test::TempDir capture;
};

// rootName is the output root's folder name under S, and it follows the max side: 1000 when none
// is given.
struct GoodCase {
    const char* name;
    Strings args;
    const char* rootName;
};

class CliGoodTest : public CliTest, public ::testing::WithParamInterface<GoodCase> {};

// Relative paths are taken from the current folder and lose their trailing "/".
TEST_P(CliGoodTest, ConvertsAndPrintsTheOutputRoot) {
    // Run from S, so the relative "W" resolves to S/W.
    const CliRun run = RunCli(GetParam().args, tree / "S", capture);
    const std::string root = tree / ("S/" + std::string(GetParam().rootName));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // stdout holds only the output root as an absolute path, followed by one newline.
    EXPECT_EQ(run.out, root + "\n");
    EXPECT_EQ(run.err, "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed\n");
    // The copies keep their names and folders under the root, extensions included.
    EXPECT_EQ(Tree(root), (Strings{"W", "W/A.jpg", "W/Album", "W/Album/b.jpeg"}));
}

// SizeBoxText shows that " 800px" is accepted for --max-side here, leading space and unit
// included.
INSTANTIATE_TEST_SUITE_P(
    Invocations, CliGoodTest,
    ::testing::Values(GoodCase{"Default", {"W"}, "1000"}, GoodCase{"TrailingSlashes", {"W//"}, "1000"},
                      GoodCase{"EqualsForm", {"--max-side=800", "W"}, "800"},
                      GoodCase{"SizeBoxText", {"--max-side", " 800px", "--jobs", "1", "--quality", "90", "W"}, "800"},
                      GoodCase{"DoubleDash", {"--", "W"}, "1000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, EveryFailureIsOnStderrAsPathAndReason) {
    // bad.jpg adds a third image, so the summary counts 3.
    const std::string bad = tree.WriteFile("S/W/bad.jpg", "not a picture");
    const CliRun run = RunCli({tree / "S/W"}, tree / "S", capture);
    EXPECT_EQ(run.exitCode, 1);
    // The output root is still printed when some images fail; the failures give exit code 1.
    EXPECT_EQ(run.out, tree / "S/1000\n");
    EXPECT_EQ(run.err, bad + ": not a JPEG\nzentavo-shrink: 2 of 3 images converted, 0 already up to date, 1 failed\n");
}

TEST_F(CliTest, AFolderThatCannotBeCreatedIsReported) {
    // A plain file sits where the folder S/1000/W/Album must go, so b.jpeg cannot be written while
    // A.jpg still converts.
    const std::string blocker = tree.WriteFile("S/1000/W/Album", "in the way");
    const CliRun run = RunCli({"W"}, tree / "S", capture);
    EXPECT_EQ(run.exitCode, 1);
    // Folder failures first, then the images they cost.
    const std::size_t folderLine = run.err.find(blocker + ": cannot create folder");
    const std::size_t imageLine = run.err.find(tree / "S/W/Album/b.jpeg: cannot write");
    EXPECT_NE(folderLine, std::string::npos) << run.err;
    EXPECT_NE(imageLine, std::string::npos) << run.err;
    EXPECT_LT(folderLine, imageLine) << run.err;
    // The summary adds a folder count only when some folder failed.
    EXPECT_NE(run.err.find("1 of 2 images converted, 0 already up to date, 1 failed, 1 folders not read or created"), std::string::npos)
        << run.err;
}

// A second run finds both copies up to date and says so, with exit 0; --force makes them again.
TEST_F(CliTest, ReRunCountsUpToDateCopiesAndForceMakesThemAgain) {
    ASSERT_EQ(RunCli({"W"}, tree / "S", capture).exitCode, 0);
    const CliRun again = RunCli({"W"}, tree / "S", capture);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.err, "zentavo-shrink: 0 of 2 images converted, 2 already up to date, 0 failed\n");
    // --force converts both again, even though they were up to date.
    const CliRun forced = RunCli({"--force", "W"}, tree / "S", capture);
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(forced.err, "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed\n");
}

// message only has to appear somewhere in stderr.
struct RefusedCase {
    const char* name;
    Strings args;
    const char* message;  // part of what stderr must say
};

class CliRefusedTest : public CliTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CliRefusedTest, ExitsTwoAndWritesNothing) {
    // The tree is taken before the run, so a refused run shows that nothing was written, not even
    // an output root.
    const Strings before = Tree(tree.path());
    const CliRun run = RunCli(GetParam().args, tree / "S", capture);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(Tree(tree.path()), before);
}

// Each refusal is checked by a fragment of its message. The first two --max-side cases show that
// letters and negative numbers are both refused as not above 0.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CliRefusedTest,
    ::testing::Values(RefusedCase{"NoPath", {}, "no PATH given"},
                      RefusedCase{"EmptyPath", {"W", ""}, "empty PATH"},
                      RefusedCase{"UnknownOption", {"--size", "800", "W"}, "unknown option '--size'"},
                      RefusedCase{"MissingValue", {"W", "--max-side"}, "needs a value"},
                      RefusedCase{"QualityOutOfRange", {"--quality", "0", "W"}, "--quality"},
                      RefusedCase{"JobsNotANumber", {"--jobs", "two", "W"}, "--jobs"},
                      RefusedCase{"MaxSideLetters", {"--max-side", "abc", "W"}, "must be above 0"},
                      RefusedCase{"MaxSideNegative", {"--max-side", "-5", "W"}, "must be above 0"},
                      RefusedCase{"NoJpeg", {"empty", "missing.png"}, "no JPEG files"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, HelpAndVersion) {
    const CliRun help = RunCli({"--help"}, tree.path(), capture);
    EXPECT_EQ(help.exitCode, 0);
    // rfind from position 0 returns 0 only when the text starts with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: zentavo-shrink", 0), 0u) << help.out;
    const CliRun version = RunCli({"--version"}, tree.path(), capture);
    EXPECT_EQ(version.exitCode, 0);
    // ZENTAVO_TEST_VERSION is a string literal joined to the others at compile time.
    EXPECT_EQ(version.out, "zentavo-shrink " ZENTAVO_TEST_VERSION "\n");
}

}  // namespace
}  // namespace zentavo
