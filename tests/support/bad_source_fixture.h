// A source folder in/ and an empty target folder out/, for converting one bad source and showing
// that it fails cleanly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_run.h"
#include "batch/convert.h"
#include "platform/status.h"
#include "support/bad_input_files.h"
#include "support/temp_dir.h"

namespace zentavo::test {

class BadSourceFixture {
protected:
    // Converts in/photo.jpg to out/photo.jpg and checks that it fails with `expected`, leaves
    // out/ empty (no copy, no temporary) and in/ unchanged.
    void ExpectCleanFailure(Failure expected) {
        const auto before = TreeSnapshot(dir / "in");

        const Status status = ConvertOneImage(source, target, 100);

        EXPECT_EQ(status.failure, expected) << status.Reason();
        EXPECT_NE(status.Reason().find(FailureText(expected)), std::string::npos) << status.Reason();
        EXPECT_TRUE(FolderNames(targetFolder).empty()) << "left in the target folder: " << FolderNames(targetFolder)[0];
        EXPECT_EQ(TreeSnapshot(dir / "in"), before) << "the source changed";
    }

    TempDir dir;
    std::string source = dir.MakeDir("in") + "/photo.jpg";
    std::string targetFolder = dir.MakeDir("out");
    std::string target = targetFolder + "/photo.jpg";
};

// A thing named like a photo that is no photo to read (a folder, nothing, a FIFO, ...): made at the
// source's path by `make`, it fails the conversion with `expected`. The cases of every platform
// run through one test, SpecialSourceTest.FailsWithItsReasonAndLeavesNothing.
struct SpecialSourceCase {
    const char* name;
    std::function<void(const std::string& path)> make;  // creates it at `path`
    Failure expected;
};

class SpecialSourceTest : public BadSourceFixture, public ::testing::TestWithParam<SpecialSourceCase> {};

// A studio folder in/Wedding with A.jpg, B.jpg and Album/c.jpg, run as a batch at 1000.
class BadBatchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Wedding/A.jpg", "Wedding/B.jpg", "Wedding/Album/c.jpg"})
            dir.WriteFile(std::string("in/") + name, badinput::PhotoString());
    }
    BatchResult Run(const std::vector<std::string>& dropped, BatchProgress& progress) {
        BatchOptions options;
        options.jobs = 2;
        return RunBatch(dropped, "1000", progress, options);
    }
    // The failure recorded for `path`, or nullptr.
    static const BatchFailure* FailureFor(const BatchResult& result, const std::string& path) {
        for (const BatchFailure& f : result.failures)
            if (Slashed(f.path) == Slashed(path)) return &f;
        return nullptr;
    }

    TempDir dir;
    std::string wedding = dir / "in/Wedding";
    std::string root = dir / "in/1000";
};

}  // namespace zentavo::test
