// What the command line's suites share: the program run in a studio tree, and the tables whose
// rows are split between cli_test.cpp (every platform) and cli_posix_test.cpp (what needs POSIX:
// links, names and arguments that are bytes rather than text, signals, users and permissions).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zentavo::clitest {

using Strings = std::vector<std::string>;

struct CliRun {
    int exitCode = -1;  // -1 when it did not exit by itself
    std::string out;    // line ends "\n" on every platform
    std::string err;
};

// Runs the build's zentavo-shrink with `args` in `cwd`, stdout and stderr captured (so stderr is
// no terminal). A program that could not be started fails the test.
CliRun RunCli(const Strings& args, const std::string& cwd);

// Every entry below `dir`, relative to it with "/" between names, sorted.
Strings Tree(const std::string& dir);

// Writes a small photo (64 x 48) at `path` below `tree`, creating its folders.
void Photo(const test::TempDir& tree, const std::string& path);

inline constexpr char kDone2[] = "zentavo-shrink: 2 of 2 images converted, 0 already up to date, 0 failed\n";

// A studio folder S with W/A.jpg and W/Album/b.jpeg, and an empty folder S/empty.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    // `text` with every "{T}" replaced by the temp folder.
    std::string Expand(std::string text) const;
    test::TempDir tree;
};

// A usage error: exit status 2, nothing on stdout, nothing written.
struct RefusedCase {
    const char* name;
    Strings args;
    const char* message;  // part of what stderr must say
};

class CliRefusedTest : public CliTest, public ::testing::WithParamInterface<RefusedCase> {};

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
    // The report on stderr: the failure lines, then the summary.
    std::string Report(std::size_t converted, std::size_t upToDate) const;
};

inline const Strings kWritten{"W", "W/A.jpg", "W/Album", "W/Album/b.jpeg"};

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

class CliAuditTest : public CliTest, public ::testing::WithParamInterface<AuditCase> {};

}  // namespace zentavo::clitest
