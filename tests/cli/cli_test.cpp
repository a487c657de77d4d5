// zentavo-shrink as users run it: exit status, output root on stdout, failures on stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/bad_input_files.h"
#include "scale/scale_kernels.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;

struct CliRun {
    int exitCode = -1;     // -1 when it did not exit normally
    int endedBySignal = 0;  // the signal that ended it, or 0
    std::string out;
    std::string err;
};

std::string ReadText(const std::string& path) {
    const test::Bytes bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Starts the program in `cwd` with stdout and stderr captured in files (so stderr is no terminal).
// SIGINT starts out ignored when `ignoreSigint`, as in a background job, else with its default.
// With `user` other than 0 the program runs as that user (the test must run as root then), from
// `program` when given (the build's own otherwise).
pid_t StartCli(const Strings& args, const std::string& cwd, const test::TempDir& capture,
               bool ignoreSigint = false, uid_t user = 0, const std::string& program = ZENTAVO_SHRINK_PATH) {
    const std::string outPath = capture / "out.txt", errPath = capture / "err.txt";
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(126);
        signal(SIGINT, ignoreSigint ? SIG_IGN : SIG_DFL);  // whatever the test runner had
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

CliRun FinishCli(pid_t child, const test::TempDir& capture) {
    CliRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.endedBySignal = WTERMSIG(status);
    }
    run.out = ReadText(capture / "out.txt");
    run.err = ReadText(capture / "err.txt");
    return run;
}

CliRun RunCli(const Strings& args, const std::string& cwd, const test::TempDir& capture) {
    return FinishCli(StartCli(args, cwd, capture), capture);
}

Strings Tree(const std::string& dir) {
    Strings names;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir)) {
        names.push_back(stdfs::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// A studio folder S with W/A.jpg and W/Album/b.jpeg, and an empty folder S/empty.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::JpegRecipe recipe;
        recipe.width = 1600;
        recipe.height = 1200;
        for (const char* name : {"S/W/A.jpg", "S/W/Album/b.jpeg"}) {
            test::WriteFileBytes(tree.WriteFile(name, ""), test::MakeJpeg(recipe));
        }
        tree.MakeDir("S/empty");
    }
    test::TempDir tree;
    test::TempDir capture;
};

struct GoodCase {
    const char* name;
    Strings args;
    const char* rootName;
};

class CliGoodTest : public CliTest, public ::testing::WithParamInterface<GoodCase> {};

// Relative paths are taken from the current folder and lose their trailing "/".
TEST_P(CliGoodTest, ConvertsAndPrintsTheOutputRoot) {
    const CliRun run = RunCli(GetParam().args, tree / "S", capture);
    const std::string root = tree / ("S/" + std::string(GetParam().rootName));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, root + "\n");
    EXPECT_EQ(run.err, "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed\n");
    EXPECT_EQ(Tree(root), (Strings{"W", "W/A.jpg", "W/Album", "W/Album/b.jpeg"}));
}

INSTANTIATE_TEST_SUITE_P(
    Invocations, CliGoodTest,
    ::testing::Values(GoodCase{"Default", {"W"}, "1000"}, GoodCase{"TrailingSlashes", {"W//"}, "1000"},
                      GoodCase{"EqualsForm", {"--max-side=800", "W"}, "800"},
                      GoodCase{"SizeBoxText", {"--max-side", " 800px", "--jobs", "1", "--quality", "90", "W"}, "800"},
                      GoodCase{"DoubleDash", {"--", "W"}, "1000"},
                      // Room for one of the two photos at a time (each needs about 15 MiB).
                      GoodCase{"MemoryBudgetForOnePhoto", {"--max-memory", "20", "--jobs", "4", "W"}, "1000"},
                      GoodCase{"FullWidthDigits", {"--max-side", "８００", "W"}, "800"},
                      // 128 bytes (2 + 42 x 3) is the longest notice, however few characters that makes.
                      GoodCase{"CopyrightOf128Bytes", {"--copyright", "(c" + Repeated("\xE5\xBD\xB1", 42), "W"}, "1000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, EveryFailureIsOnStderrAsPathAndReason) {
    const std::string bad = tree.WriteFile("S/W/bad.jpg", "not a picture");
    const CliRun run = RunCli({tree / "S/W"}, tree / "S", capture);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, tree / "S/1000\n");
    EXPECT_EQ(run.err, bad + ": not a JPEG\nzentavo-shrink: 2 of 3 images converted, 0 already up to date, 1 failed\n");
}

TEST_F(CliTest, AFolderThatCannotBeCreatedIsReported) {
    const std::string blocker = tree.WriteFile("S/1000/W/Album", "in the way");
    const CliRun run = RunCli({"W"}, tree / "S", capture);
    EXPECT_EQ(run.exitCode, 1);
    // Folder failures first, then the images they cost.
    const std::size_t folderLine = run.err.find(blocker + ": cannot create folder");
    const std::size_t imageLine = run.err.find(tree / "S/W/Album/b.jpeg: cannot write");
    EXPECT_NE(folderLine, std::string::npos) << run.err;
    EXPECT_NE(imageLine, std::string::npos) << run.err;
    EXPECT_LT(folderLine, imageLine) << run.err;
    EXPECT_NE(run.err.find("1 of 2 images converted, 0 already up to date, 1 failed, 1 target folder not created\n"), std::string::npos)
        << run.err;
}

// Every image converted, but an empty folder of the drop has no counterpart: the run failed.
TEST_F(CliTest, OnlyAFolderFailedExitsOne) {
    const std::string blocker = tree.WriteFile("S/1000/empty", "in the way");
    const CliRun run = RunCli({"W", "empty"}, tree / "S", capture);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, blocker + ": cannot create folder (File exists)\n"
                       "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed, 1 target folder not created\n");
}

struct SignalCase {
    const char* name;
    int signal;
    bool ignoredAtStart;  // then the signal changes nothing
};

class CliSignalTest : public CliTest, public ::testing::WithParamInterface<SignalCase> {};

// The signal comes once the first copy exists: the batch stops, lists what it left and ends by
// that signal, with only complete copies and no temporary in the output.
TEST_P(CliSignalTest, FirstSignalStopsTheBatchAndEndsByIt) {
    test::JpegRecipe recipe;
    recipe.width = 1600;
    recipe.height = 1200;
    const test::Bytes photo = test::MakeJpeg(recipe);
    constexpr int kImages = 40;
    for (int i = 0; i < kImages; ++i) test::WriteFileBytes(tree.WriteFile("S/Many/" + std::to_string(i) + ".jpg", ""), photo);
    const std::string copies = tree / "S/1000/Many";
    const pid_t child = StartCli({"--jobs", "2", "Many"}, tree / "S", capture, GetParam().ignoredAtStart);
    ASSERT_GT(child, 0);
    auto firstCopy = [&] {
        std::error_code error;
        for (const auto& entry : stdfs::directory_iterator(copies, error))
            if (entry.path().filename().string()[0] != '.') return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!firstCopy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(child, GetParam().signal);
    const CliRun run = FinishCli(child, capture);

    const Strings made = Tree(copies);
    for (const std::string& name : made) {
        EXPECT_NE(name[0], '.') << "a temporary is left: " << name;
        test::Decoded copy;
        EXPECT_TRUE(test::DecodeJpeg(test::ReadFileBytes(copies + "/" + name), &copy)) << name;
    }
    if (GetParam().ignoredAtStart) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(made.size(), std::size_t(kImages));
        return;
    }
    EXPECT_EQ(run.endedBySignal, GetParam().signal) << "exit status " << run.exitCode << ", " << run.err;
    std::size_t converted = 0, found = 0, notStarted = 0;
    const std::size_t at = run.err.find("zentavo-shrink: stopped: ");
    ASSERT_NE(at, std::string::npos) << run.err;
    ASSERT_EQ(std::sscanf(run.err.c_str() + at, "zentavo-shrink: stopped: %zu of %zu images converted, %zu not started",
                          &converted, &found, &notStarted), 3) << run.err;
    EXPECT_EQ(found, std::size_t(kImages));
    EXPECT_EQ(converted + notStarted, found);
    EXPECT_GT(notStarted, 0u);
    EXPECT_EQ(made.size(), converted);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignalTest,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT, false},
                                           SignalCase{"Terminate", SIGTERM, false},
                                           SignalCase{"Hangup", SIGHUP, false},
                                           SignalCase{"InterruptIgnoredByTheShell", SIGINT, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether `sig` is pending for the process `pid` as a whole: sent, and not yet taken by any thread.
bool SignalPending(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    }
    return false;
}

// Whether the process `pid` has the file `path` open.
bool HasOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    const stdfs::path wanted = stdfs::canonical(path, error);
    for (const auto& fd : stdfs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (stdfs::read_symlink(fd.path(), error) == wanted) return true;
    }
    return false;
}

// The second signal comes while large photos are being converted (their sources are open): the
// program ends at once, by that signal, without waiting for them and without a summary.
TEST_F(CliTest, ASecondSignalEndsAtOnce) {
    test::JpegRecipe recipe;
    recipe.width = 6000;
    recipe.height = 4000;
    const test::Bytes photo = test::MakeJpeg(recipe);
    const Strings sources = {tree.WriteFile("S/Big/a.jpg", ""), tree.WriteFile("S/Big/b.jpg", "")};
    for (const std::string& source : sources) test::WriteFileBytes(source, photo);
    // Full size: nothing is spared in the decode or the encode.
    const pid_t child = StartCli({"--max-side", "6000", "--jobs", "2", "Big"}, tree / "S", capture);
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto until = [&](const std::function<bool()>& done) {
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    until([&] { return HasOpen(child, sources[0]) && HasOpen(child, sources[1]); });
    kill(child, SIGINT);
    // Two signals pending at once would count as one.
    until([&] { return !SignalPending(child, SIGINT); });
    kill(child, SIGINT);
    const CliRun run = FinishCli(child, capture);
    EXPECT_EQ(run.endedBySignal, SIGINT) << "exit status " << run.exitCode << ", " << run.err;
    EXPECT_EQ(run.err.find("stopped:"), std::string::npos) << run.err;
}

// The temporary files of the copies being written, in `folder`.
Strings Temporaries(const std::string& folder) {
    Strings names;
    std::error_code error;
    for (const auto& entry : stdfs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".zentavo-", 0) == 0) names.push_back(name);
    }
    return names;
}

// The second signal comes while a copy is being written: the program still ends at once, and
// the half-written temporary goes with it.
TEST_F(CliTest, ASecondSignalRemovesTheTemporariesOfCopiesInFlight) {
    test::JpegRecipe recipe;
    recipe.width = 6000;
    recipe.height = 4000;
    const test::Bytes photo = test::MakeJpeg(recipe);
    constexpr int kImages = 3;
    for (int i = 0; i < kImages; ++i) test::WriteFileBytes(tree.WriteFile("S/Big/" + std::to_string(i) + ".jpg", ""), photo);
    const std::string copies = tree / "S/6000/Big";
    // Full size at the highest quality: the copies are large and take a while to write.
    const pid_t child = StartCli({"--max-side", "6000", "--quality", "100", "--jobs", "2", "Big"}, tree / "S", capture);
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool first = false, caught = false;
    while (!caught && std::chrono::steady_clock::now() < deadline) {
        if (Temporaries(copies).empty()) continue;
        if (!first) {
            kill(child, SIGINT);  // the batch stops; the copies in flight are finished
            first = true;
            while (SignalPending(child, SIGINT)) std::this_thread::yield();
            continue;
        }
        kill(child, SIGINT);
        caught = true;
    }
    const CliRun run = FinishCli(child, capture);
    ASSERT_TRUE(caught) << "no copy was being written after the first signal: " << run.err;
    EXPECT_EQ(run.endedBySignal, SIGINT) << "exit status " << run.exitCode << ", " << run.err;
    EXPECT_EQ(Temporaries(copies), Strings{});
}

// A second run finds both copies up to date and says so, with exit 0; --force makes them again.
// Several sizes: one output root a line on stdout, in the order given.
// A full-width list, as a Chinese input method in full-width mode types it, reads the same.
TEST_F(CliTest, SeveralSizesPrintEachOutputRootInOrder) {
    for (const char* sizes : {"800,1200", "８００，１２００"}) {
        const CliRun run = RunCli({"--force", "--max-side", sizes, "W"}, tree / "S", capture);
        EXPECT_EQ(run.exitCode, 0) << sizes << ": " << run.err;
        EXPECT_EQ(run.out, tree / "S/800" + "\n" + tree / "S/1200" + "\n") << sizes;
        EXPECT_EQ(Tree(tree / "S/1200"), (Strings{"W", "W/A.jpg", "W/Album", "W/Album/b.jpeg"})) << sizes;
    }
}

// A size limit no copy can meet: each image fails with the limit named, and no copy is written.
TEST_F(CliTest, AnUnreachableSizeLimitFailsEveryImage) {
    const CliRun run = RunCli({"--max-kb", "1", "W"}, tree / "S", capture);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(tree / "S/W/A.jpg" + ": cannot fit in 1 KB\n"), std::string::npos) << run.err;
    EXPECT_EQ(Tree(tree / "S/1000"), (Strings{"W", "W/Album"}));
}

// Several sizes under a limit only the small copies meet: each failure names its size, and the
// summary counts the copies of each size; sizes alike in outcome need no such lines.
TEST_F(CliTest, SizesThatDifferInOutcomeAreNamedAndCountedEach) {
    test::WriteFileBytes(tree.WriteFile("S/N/noisy.jpg", ""), test::badinput::NoisyPhoto(1600, 1200));
    const CliRun run = RunCli({"--max-side", "100,1200", "--max-kb", "20", "N"}, tree / "S", capture);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, tree / "S/N/noisy.jpg" + ": 1200: cannot fit in 20 KB\n" +
                           "zentavo-shrink: 0 of 1 images converted, 0 already up to date, 1 failed\n"
                           "zentavo-shrink: size 100: 1 of 1 copies made, 0 already up to date, 0 failed\n"
                           "zentavo-shrink: size 1200: 0 of 1 copies made, 0 already up to date, 1 failed\n");
    EXPECT_TRUE(stdfs::exists(tree / "S/100/N/noisy.jpg"));
    EXPECT_FALSE(stdfs::exists(tree / "S/1200/N/noisy.jpg"));

    const CliRun alike = RunCli({"--max-side", "150,200", "--max-kb", "20", "N"}, tree / "S", capture);
    EXPECT_EQ(alike.exitCode, 0);
    EXPECT_EQ(alike.err, "zentavo-shrink: 1 of 1 images converted, 0 already up to date, 0 failed\n");
}

TEST_F(CliTest, ReRunCountsUpToDateCopiesAndForceMakesThemAgain) {
    ASSERT_EQ(RunCli({"W"}, tree / "S", capture).exitCode, 0);
    const CliRun again = RunCli({"W"}, tree / "S", capture);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.err, "zentavo-shrink: 0 of 2 images converted, 2 already up to date, 0 failed\n");
    const CliRun forced = RunCli({"--force", "W"}, tree / "S", capture);
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(forced.err, "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed\n");
}

struct RefusedCase {
    const char* name;
    Strings args;
    const char* message;  // part of what stderr must say
};

class CliRefusedTest : public CliTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CliRefusedTest, ExitsTwoAndWritesNothing) {
    const Strings before = Tree(tree.path());
    const CliRun run = RunCli(GetParam().args, tree / "S", capture);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(Tree(tree.path()), before);
}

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
                      RefusedCase{"CopyrightNotUtf8", {"--copyright", "\xA9 GBK \xD3\xB0", "W"}, "--copyright"},
                      RefusedCase{"CopyrightOverlongUtf8", {"--copyright", "\xE0\x82\xA9 Studio", "W"}, "--copyright"},
                      RefusedCase{"NoSizeInTheList", {"--max-side", "0,-5", "W"}, "must be above 0"},
                      RefusedCase{"MaxSideLetters", {"--max-side", "abc", "W"}, "must be above 0"},
                      RefusedCase{"MaxSideNegative", {"--max-side", "-5", "W"}, "must be above 0"},
                      RefusedCase{"NoJpeg", {"empty", "missing.png"}, "no JPEG files"}),
    [](const auto& info) { return std::string(info.param.name); });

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
    const CliRun run = RunCli(c.args, tree / "S", capture);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err.rfind(c.messages, 0), 0u) << run.err;
    if (*c.root == '\0') {
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(stdfs::exists(tree / "S/1000"));
    } else {
        EXPECT_EQ(run.out, tree / c.root + "\n");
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

// Every file below `dir` with its inode, size and modification time: equal before and after a
// run that wrote nothing.
std::map<std::string, std::string> FileStates(const std::string& dir) {
    std::map<std::string, std::string> states;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir)) {
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        states[entry.path().string()] = std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                                        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return states;
}

struct DropCase {
    const char* name;
    const char* cwd;   // below the temp folder, made when missing
    Strings args;
    Strings extra;     // more photos to make below the temp folder; names holding "bad" get no JPEG
    const char* root;  // the output root printed, "{T}" standing for the temp folder
    Strings written;   // what the output root holds afterwards
    std::size_t images;
    // The failure lines, "{T}" standing for the temp folder; each costs one image.
    Strings failures;
};

class CliDropTest : public CliTest, public ::testing::WithParamInterface<DropCase> {
protected:
    std::string Expand(std::string text) const {
        for (std::size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, tree.path());
        return text;
    }
    std::string Report(std::size_t converted, std::size_t upToDate) const {
        const DropCase& c = GetParam();
        std::string report;
        for (const std::string& line : c.failures) report += Expand(line) + "\n";
        return report + "zentavo-shrink: " + std::to_string(converted) + " of " + std::to_string(c.images) +
               " images converted, " + std::to_string(upToDate) + " already up to date, " +
               std::to_string(c.failures.size()) + " failed\n";
    }
};

// How a PATH is read and what is printed, on the first run and on an unchanged re-run, which
// writes nothing and reports the same.
TEST_P(CliDropTest, ReadsThePathsAndReportsEveryImage) {
    const DropCase& c = GetParam();
    test::JpegRecipe recipe;
    for (const std::string& name : c.extra) {
        if (name.find("bad") != std::string::npos) tree.WriteFile(name, "not a picture");
        else test::WriteFileBytes(tree.WriteFile(name, ""), test::MakeJpeg(recipe));
    }
    tree.MakeDir(c.cwd);
    const int exitCode = c.failures.empty() ? 0 : 1;
    const std::size_t converted = c.images - c.failures.size();

    const CliRun run = RunCli(c.args, tree / c.cwd, capture);
    EXPECT_EQ(run.exitCode, exitCode);
    EXPECT_EQ(run.out, Expand(c.root) + "\n");
    EXPECT_EQ(run.err, Report(converted, 0));
    EXPECT_EQ(Tree(Expand(c.root)), c.written);

    const auto before = FileStates(tree.path());
    const CliRun again = RunCli(c.args, tree / c.cwd, capture);
    EXPECT_EQ(FileStates(tree.path()), before) << "the unchanged re-run wrote something";
    EXPECT_EQ(again.exitCode, exitCode);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.err, Report(0, converted));
}

const Strings kWritten{"W", "W/A.jpg", "W/Album", "W/Album/b.jpeg"};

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
        // The earlier source named in the reason is escaped like any path.
        DropCase{"TwoFoldersOfOneCraftedName", "T", {"../S/x\n1", "x\n1"}, {"S/x\n1/a.jpg", "T/x\n1/a.jpg"}, "{T}/S/1000",
                 {"x\n1", "x\n1/a.jpg"}, 2,
                 {"{T}/T/x\\n1/a.jpg: its copy belongs to an earlier source ({T}/S/x\\n1/a.jpg)"}},
        // A name can neither fake a line of the report nor steer the terminal.
        DropCase{"ControlCharactersInNames", "S", {"day\n1"},
                 {"S/day\n1/a.jpg", "S/day\n1/bad\rzentavo-shrink: 0 of 1 images converted\x1b[2K\\.jpg"},
                 "{T}/S/1000", {"day\n1", "day\n1/a.jpg"}, 2,
                 {"{T}/S/day\\n1/bad\\rzentavo-shrink: 0 of 1 images converted\\x1b[2K\\\\.jpg: not a JPEG"}},
        // The C1 controls are U+0080 to U+009F; U+00A0 is printable.
        DropCase{"C1ControlsInNames", "S", {"c1"}, {"S/c1/bad\xC2\x80\xC2\x9F\xC2\xA0.jpg"}, "{T}/S/1000", {"c1"}, 1,
                 {"{T}/S/c1/bad\\u0080\\u009f\xC2\xA0.jpg: not a JPEG"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether `user` may run the program at `program`: every folder above it searchable, the file
// executable.
bool UserCanRun(uid_t user, const std::string& program) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(2);
        _exit(access(program.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Drops as studios make them that once went wrong in silence: links inside a dropped folder, last
// run's output folder dropped again, names that differ in letter case, temporaries left by a
// killed run.
struct AuditCase {
    const char* name;
    // Builds what the case needs below the temp folder (besides S/W, see CliTest).
    std::function<void(const test::TempDir&)> make;
    Strings args;          // run in S
    int exitCode;
    const char* out;       // "{T}" standing for the temp folder
    const char* err;
    const char* root;      // the folder whose tree is checked
    Strings tree;          // what it holds afterwards; empty: not checked
};

class CliAuditTest : public CliTest, public ::testing::WithParamInterface<AuditCase> {
protected:
    std::string Expand(std::string text) const {
        for (std::size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, tree.path());
        return text;
    }
};

TEST_P(CliAuditTest, WritesWhatTheUserMeantAndSaysWhatItLeftOut) {
    const AuditCase& c = GetParam();
    if (c.make) c.make(tree);
    const CliRun run = RunCli(c.args, tree / "S", capture);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, Expand(c.out));
    EXPECT_EQ(run.err, Expand(c.err));
    if (!c.tree.empty()) {
        EXPECT_EQ(Tree(tree / c.root), c.tree);
    }
}

void Link(const test::TempDir& tree, const std::string& target, const std::string& link) {
    ASSERT_EQ(symlink(target.c_str(), (tree / link).c_str()), 0) << link;
}

// Twelve levels of folders, each with two links to the next, and one photo at the bottom.
void DoubleLinks(const test::TempDir& tree, const std::string& at) {
    test::JpegRecipe recipe;
    test::WriteFileBytes(tree.WriteFile(at + "/d12/p.jpg", ""), test::MakeJpeg(recipe));
    for (int i = 11; i >= 0; --i) {
        tree.MakeDir(at + "/d" + std::to_string(i));
        for (const char* name : {"/x", "/y"}) Link(tree, "../d" + std::to_string(i + 1), at + "/d" + std::to_string(i) + name);
    }
}

void Photo(const test::TempDir& tree, const std::string& path) {
    test::JpegRecipe recipe;
    test::WriteFileBytes(tree.WriteFile(path, ""), test::MakeJpeg(recipe));
}

const char kDone2[] = "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed\n";

INSTANTIATE_TEST_SUITE_P(
    Audit, CliAuditTest,
    ::testing::Values(
        AuditCase{"ALinkToTheRootIsNotWalked", [](const test::TempDir& t) { Link(t, "/", "S/W/root"); }, {"W"}, 1,
                  "{T}/S/1000\n",
                  "{T}/S/W/root: link to a folder outside the dropped folder, not followed (/)\n"
                  "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed, 1 source folder not read\n",
                  "S/1000", {"W", "W/A.jpg", "W/Album", "W/Album/b.jpeg"}},
        AuditCase{"TwelveLevelsOfDoubleLinksInsideGiveOneCopy",
                  [](const test::TempDir& t) { DoubleLinks(t, "S/W/L"); }, {"W"}, 0, "{T}/S/1000\n",
                  "zentavo-shrink: 3 of 3 images converted, 0 already up to date, 0 failed\n", "S/1000", {}},
        AuditCase{"DoubleLinksOutOfTheDropAreReportedOnce",
                  [](const test::TempDir& t) { DoubleLinks(t, "S/L"); }, {"L/d0"}, 2, "",
                  "{T}/S/L/d0/x: link to a folder outside the dropped folder, not followed ({T}/S/L/d1)\n"
                  "{T}/S/L/d0/y: link to a folder outside the dropped folder, not followed ({T}/S/L/d1)\n"
                  "zentavo-shrink: no JPEG files (.jpg, .jpeg) found; nothing written\n",
                  "S/L", {}},
        AuditCase{"ALinkInsideIsWalkedWhereItsFolderIs",
                  [](const test::TempDir& t) { Link(t, "Album", "S/W/again"); }, {"W"}, 0, "{T}/S/1000\n", kDone2,
                  "S/1000", {"W", "W/A.jpg", "W/Album", "W/Album/b.jpeg"}},
        AuditCase{"ADroppedLinkIsFollowed",
                  [](const test::TempDir& t) {
                      Link(t, "W", "S/Shoot");
                      Link(t, t / "S/W/Album", "S/W/again");
                  },
                  {"Shoot"}, 0, "{T}/S/1000\n", kDone2, "S/1000",
                  {"Shoot", "Shoot/A.jpg", "Shoot/Album", "Shoot/Album/b.jpeg"}},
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
        // This disk tells letter case apart: both copies are made.
        AuditCase{"NamesDifferingInLetterCaseOnACaseSensitiveDisk",
                  [](const test::TempDir& t) {
                      Photo(t, "S/card/Wedding/001.jpg");
                      Photo(t, "S/other/wedding/001.jpg");
                  },
                  {"card/Wedding", "other/wedding"}, 0, "{T}/S/card/1000\n", kDone2, "S/card/1000",
                  {"Wedding", "Wedding/001.jpg", "wedding", "wedding/001.jpg"}},
        // The file system is asked (with a file of ours, removed again) and keeps both names apart.
        AuditCase{"FilesDifferingInLetterCaseOnACaseSensitiveDisk",
                  [](const test::TempDir& t) {
                      Photo(t, "S/card/Day/A.jpg");
                      Photo(t, "S/other/Day/a.jpg");
                  },
                  {"card/Day", "other/Day"}, 0, "{T}/S/card/1000\n", kDone2, "S/card/1000",
                  {"Day", "Day/A.jpg", "Day/a.jpg"}},
        // A run killed while writing left its temporaries; only those carry our prefix.
        AuditCase{"TemporariesOfAKilledRunAreRemoved",
                  [](const test::TempDir& t) {
                      for (const char* name : {"S/1000/W/.zentavo-A.jpg.Xy12zQ", "S/1000/W/Album/.zentavo-b.jpeg.a1B2c3",
                                               "S/1000/.zentavo-x.jpg.000000", "S/1000/W/.zentavo-notes",
                                               "S/1000/W/.A.jpg.Xy12zQ", "S/1000/W/mine.txt"})
                          t.WriteFile(name, "half");
                  },
                  {"W"}, 0, "{T}/S/1000\n", kDone2, "S/1000",
                  {"W", "W/.A.jpg.Xy12zQ", "W/.zentavo-notes", "W/A.jpg", "W/Album", "W/Album/b.jpeg", "W/mine.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder left by `chmod -R 644`: it can be listed but not entered. The lookup's refusal is
// real here, so a user without rights runs the program (root may enter any folder).
TEST_F(CliTest, AFolderThatCannotBeEnteredIsReported) {
    const uid_t nobody = 65534;
    const uid_t user = geteuid() == 0 ? nobody : 0;
    const std::string locked = tree / "S/W/Album";
    for (const std::string& open : {tree.path(), tree / "S"}) chmod(open.c_str(), 0777);
    std::string program = ZENTAVO_SHRINK_PATH;
    if (user != 0) {
        // The build folder may be out of that user's reach (a clone in root's home, mode 700): it
        // runs a copy of the program from the temporary folder instead.
        program = tree / "bin/zentavo-shrink";
        std::error_code error;
        stdfs::create_directory(tree / "bin", error);
        stdfs::copy_file(ZENTAVO_SHRINK_PATH, program, error);
        ASSERT_FALSE(error) << error.message();
        chmod((tree / "bin").c_str(), 0755);
        chmod(program.c_str(), 0755);
        if (!UserCanRun(user, program))
            GTEST_SKIP() << "user " << user << " cannot reach the temporary folder " << tree.path()
                         << " (set TMPDIR to a folder every user can enter)";
    }
    chmod(locked.c_str(), 0644);
    const std::string reported = locked + ": cannot open (Permission denied)\nzentavo-shrink: ";
    const std::string counts = " already up to date, 0 failed, 1 source folder not read\n";
    for (const std::string summary : {"1 of 1 images converted, 0", "0 of 1 images converted, 1"}) {
        const CliRun run = FinishCli(StartCli({"W"}, tree / "S", capture, false, user, program), capture);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, reported + summary + counts);
        EXPECT_EQ(run.out, tree / "S/1000\n");
    }
    EXPECT_EQ(Tree(tree / "S/1000"), (Strings{"W", "W/A.jpg", "W/Album"}));
    chmod(locked.c_str(), 0755);
}

TEST_F(CliTest, Help) {
    const CliRun help = RunCli({"--help"}, tree.path(), capture);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: zentavo-shrink", 0), 0u) << help.out;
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
        if (c.request != nullptr) {
            setenv("ZENTAVO_SIMD", c.request, 1);
        } else {
            unsetenv("ZENTAVO_SIMD");
        }
        const CliRun version = RunCli({"--version"}, tree.path(), capture);
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.out, std::string("zentavo-shrink " ZENTAVO_TEST_VERSION "\nscaler kernels: ") + c.expected + "\n")
            << "ZENTAVO_SIMD=" << (c.request != nullptr ? c.request : "(unset)");
    }
    if (saved != nullptr) {
        setenv("ZENTAVO_SIMD", restore.c_str(), 1);
    } else {
        unsetenv("ZENTAVO_SIMD");
    }
}

}  // namespace
}  // namespace zentavo
