// A source folder in/ and an empty target folder out/, for converting one bad source and showing
// that it fails cleanly.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "batch/convert.h"
#include "platform/status.h"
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

}  // namespace zentavo::test
