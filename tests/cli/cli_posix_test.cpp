// zentavo-shrink as users run it, in what needs POSIX itself: the stop signals (a second one
// included, watched through /proc), a user without rights to a folder, symbolic links, names
// differing only in letter case on a disk that tells them apart, names and arguments that are
// bytes rather than text, a removed current folder, a standard output that cannot be written. The command line's other cases, on every platform, are in
// cli_test.cpp; Windows' own counterparts (Ctrl-C, letter case) are run by tests/windows/cases.sh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli_test.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo::clitest {
namespace {

namespace stdfs = std::filesystem;

// How a program started by StartCli ended.
struct PosixRun {
    int exitCode = -1;      // -1 when it did not exit normally
    int endedBySignal = 0;  // the signal that ended it, or 0
    std::string out;
    std::string err;
};

std::string ReadText(const std::string& path) {
    const test::Bytes bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// How StartCli starts the program, beyond its arguments and folder.
struct StartOptions {
    bool ignoreSigint = false;  // SIGINT starts out ignored, as in a background job
    uid_t user = 0;             // other than 0: runs as that user (the test must run as root then)
    std::string program = ZENTAVO_SHRINK_PATH;
    bool removeCwd = false;          // the folder is removed once the program is in it
    const char* stdoutTo = nullptr;  // a file that stdout writes to instead of the capture; "" closes it
};

// Starts the program in `cwd` with stdout and stderr captured in files (so stderr is no terminal).
// SIGINT starts out with its default unless `options` say otherwise.
pid_t StartCli(const Strings& args, const std::string& cwd, const test::TempDir& capture,
               const StartOptions& options = {}) {
    const std::string outPath = capture / "out.txt", errPath = capture / "err.txt";
    const std::string& program = options.program;
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        if (options.removeCwd && rmdir(cwd.c_str()) != 0) _exit(127);
        if (options.stdoutTo == nullptr) {
            dup2(out, STDOUT_FILENO);
        } else if (*options.stdoutTo == '\0') {
            close(STDOUT_FILENO);
        } else if (const int to = open(options.stdoutTo, O_WRONLY); to < 0 || dup2(to, STDOUT_FILENO) < 0) {
            _exit(127);
        }
        dup2(err, STDERR_FILENO);
        const uid_t user = options.user;
        if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(126);
        signal(SIGINT, options.ignoreSigint ? SIG_IGN : SIG_DFL);  // whatever the test runner had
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

PosixRun FinishCli(pid_t child, const test::TempDir& capture) {
    PosixRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.endedBySignal = WTERMSIG(status);
    }
    run.out = ReadText(capture / "out.txt");
    run.err = ReadText(capture / "err.txt");
    return run;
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
    const test::TempDir capture;  // the program's stdout and stderr
    const test::Bytes photo = test::MakePhoto(1600, 1200);
    constexpr int kImages = 40;
    for (int i = 0; i < kImages; ++i) test::WriteFileBytes(tree.WriteFile("S/Many/" + std::to_string(i) + ".jpg", ""), photo);
    const std::string copies = tree / "S/1000/Many";
    const pid_t child = StartCli({"--jobs", "2", "Many"}, tree / "S", capture, {.ignoreSigint = GetParam().ignoredAtStart});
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
    const PosixRun run = FinishCli(child, capture);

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
    const test::TempDir capture;
    const test::Bytes photo = test::MakePhoto(6000, 4000);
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
    const PosixRun run = FinishCli(child, capture);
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
    const test::TempDir capture;
    const test::Bytes photo = test::MakePhoto(6000, 4000);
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
    const PosixRun run = FinishCli(child, capture);
    ASSERT_TRUE(caught) << "no copy was being written after the first signal: " << run.err;
    EXPECT_EQ(run.endedBySignal, SIGINT) << "exit status " << run.exitCode << ", " << run.err;
    EXPECT_EQ(Temporaries(copies), Strings{});
}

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

// A folder left by `chmod -R 644`: it can be listed but not entered. The lookup's refusal is
// real here, so a user without rights runs the program (root may enter any folder).
TEST_F(CliTest, AFolderThatCannotBeEnteredIsReported) {
    const test::TempDir capture;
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
        const PosixRun run = FinishCli(StartCli({"W"}, tree / "S", capture, {.user = user, .program = program}), capture);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, reported + summary + counts);
        EXPECT_EQ(run.out, tree / "S/1000\n");
    }
    EXPECT_EQ(Tree(tree / "S/1000"), (Strings{"W", "W/A.jpg", "W/Album"}));
    chmod(locked.c_str(), 0755);
}

struct ShellCase {
    const char* name;
    bool cwdRemoved;       // run in S/gone, removed by the time the program starts
    const char* stdoutTo;  // nullptr: captured; "": closed; else that file
    Strings args;          // "{T}" standing for the temp folder
    int exitCode;
    const char* err;       // "{T}" for the temp folder, "{E}" for the system's text of `error`
    int error;
    Strings written;       // what S/1000 holds afterwards; empty: it does not exist
};

class CliShellTest : public CliTest, public ::testing::WithParamInterface<ShellCase> {};

// What a shell may hand the program besides its arguments: a current folder that was removed
// meanwhile, a standard output on a full disk or closed.
TEST_P(CliShellTest, RunsWhatItCanAndSaysWhatIsLost) {
    const ShellCase& c = GetParam();
    if (c.stdoutTo != nullptr && *c.stdoutTo != '\0' && access(c.stdoutTo, W_OK) != 0)
        GTEST_SKIP() << c.stdoutTo << " cannot be written on this machine";
    const test::TempDir capture;
    tree.MakeDir("S/gone");
    Strings args;
    for (const std::string& arg : c.args) args.push_back(Expand(arg));
    const PosixRun run = FinishCli(
        StartCli(args, tree / (c.cwdRemoved ? "S/gone" : "S"), capture, {.removeCwd = c.cwdRemoved, .stdoutTo = c.stdoutTo}),
        capture);
    std::string err = Expand(c.err);
    if (const std::size_t at = err.find("{E}"); at != std::string::npos) err.replace(at, 3, std::strerror(c.error));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, err);
    if (c.stdoutTo == nullptr) {
        EXPECT_EQ(run.out, c.written.empty() ? "" : tree / "S/1000\n");
    }
    if (c.written.empty()) {
        EXPECT_FALSE(stdfs::exists(tree / "S/1000"));
    } else {
        EXPECT_EQ(Tree(tree / "S/1000"), c.written);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shell, CliShellTest,
    ::testing::Values(
        // Only a relative PATH needs the current folder.
        ShellCase{"AbsolutePathFromARemovedFolder", true, nullptr, {"{T}/S/W"}, 0, kDone2, 0, kWritten},
        ShellCase{"RelativePathFromARemovedFolder", true, nullptr, {"{T}/S/W", "W"}, 2,
                  "zentavo-shrink: cannot read the current folder ({E}), so the relative PATH 'W' names nothing; "
                  "give it as an absolute path; nothing written\n",
                  ENOENT, {}},
        // The output folders' names are lost: said on stderr, the copies kept.
        ShellCase{"StdoutOnAFullDisk", false, "/dev/full", {"W"}, 1,
                  "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed\n"
                  "zentavo-shrink: cannot write to standard output ({E})\n",
                  ENOSPC, kWritten},
        ShellCase{"StdoutClosed", false, "", {"W"}, 1,
                  "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed\n"
                  "zentavo-shrink: cannot write to standard output ({E})\n",
                  EBADF, kWritten},
        ShellCase{"HelpOnAFullDisk", false, "/dev/full", {"--help"}, 1,
                  "zentavo-shrink: cannot write to standard output ({E})\n", ENOSPC, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Links, and names differing only in letter case on a disk that tells them apart (Linux's own
// file systems do).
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
        // A folder of last run's output made a link to another of its folders: the two sources
        // would share one copy.
        AuditCase{"ALinkInTheOutputToAnotherFolderOfIt",
                  [](const test::TempDir& t) {
                      Photo(t, "S/Wedding/IMG_1.jpg");
                      Photo(t, "S/Party/IMG_1.jpg");
                      t.MakeDir("S/1000/Party");
                      Link(t, "Party", "S/1000/Wedding");
                  },
                  {"Wedding", "Party"}, 1, "{T}/S/1000\n",
                  "{T}/S/Party/IMG_1.jpg: its copy belongs to an earlier source ({T}/S/Wedding/IMG_1.jpg)\n"
                  "zentavo-shrink: 1 of 2 images converted, 0 already up to date, 1 failed\n",
                  "S/1000/Party", {"IMG_1.jpg"}},
        // ... or to a folder outside it, which holds originals: nothing is written there.
        AuditCase{"ALinkInTheOutputToAFolderOutsideIt",
                  [](const test::TempDir& t) {
                      Photo(t, "S/Wedding/Day2/IMG_2.jpg");
                      Photo(t, "S/Originals/IMG_1.jpg");
                      t.MakeDir("S/1000");
                      Link(t, "../Originals", "S/1000/Wedding");
                  },
                  {"Wedding"}, 1, "{T}/S/1000\n",
                  "{T}/S/1000/Wedding: link to a folder outside the output folder, copies not written ({T}/S/Originals)\n"
                  "{T}/S/Wedding/Day2/IMG_2.jpg: link to a folder outside the output folder, copies not written "
                  "({T}/S/1000/Wedding)\n"
                  "zentavo-shrink: 0 of 1 images converted, 0 already up to date, 1 failed, 1 target folder not created\n",
                  "S/Originals", {"IMG_1.jpg"}},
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
                  {"Day", "Day/A.jpg", "Day/a.jpg"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A copyright notice that is bytes rather than UTF-8 text, which only POSIX passes on as it is.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CliRefusedTest,
    ::testing::Values(RefusedCase{"CopyrightNotUtf8", {"--copyright", "\xA9 GBK \xD3\xB0", "W"}, "--copyright"},
                      RefusedCase{"CopyrightOverlongUtf8", {"--copyright", "\xE0\x82\xA9 Studio", "W"}, "--copyright"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names with line breaks, other ASCII controls and a backslash, which Windows names cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Drops, CliDropTest,
    ::testing::Values(
        // The earlier source named in the reason is escaped like any path.
        DropCase{"TwoFoldersOfOneCraftedName", "T", {"../S/x\n1", "x\n1"}, {"S/x\n1/a.jpg", "T/x\n1/a.jpg"}, "{T}/S/1000",
                 {"x\n1", "x\n1/a.jpg"}, 2,
                 {"{T}/T/x\\n1/a.jpg: its copy belongs to an earlier source ({T}/S/x\\n1/a.jpg)"}},
        // A name can neither fake a line of the report nor steer the terminal.
        DropCase{"ControlCharactersInNames", "S", {"day\n1"},
                 {"S/day\n1/a.jpg", "S/day\n1/bad\rzentavo-shrink: 0 of 1 images converted\x1b[2K\\.jpg"},
                 "{T}/S/1000", {"day\n1", "day\n1/a.jpg"}, 2,
                 {"{T}/S/day\\n1/bad\\rzentavo-shrink: 0 of 1 images converted\\x1b[2K\\\\.jpg: not a JPEG"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace zentavo::clitest
