// ConvertOneImage on the real Windows disk over an old copy that is read-only, held open by
// another program without sharing, or both: a read-only copy is replaced like any other; a held
// one fails with a reason that says why, and stays exactly as it was, attribute included, with no
// temporary beside it.
#include "batch/convert.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows_text.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

// The file at `path` open as another program opens it: for reading, shared with nobody.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path)
        : handle_(CreateFileW(SystemPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HeldOpen() {
        if (ok()) CloseHandle(handle_);
    }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

bool ReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

struct OldCopyCase {
    const char* name;
    bool readOnly;
    bool held;
};

class ConvertFileWindowsTest : public ::testing::TestWithParam<OldCopyCase> {};

TEST_P(ConvertFileWindowsTest, AnOldCopyIsReplacedOrLeftAsItWasWithTheReason) {
    const OldCopyCase& c = GetParam();
    test::TempDir dir;
    const std::string source = dir / "in/a.jpg", copy = dir / "out/a.jpg";
    dir.MakeDir("in");
    dir.MakeDir("out");
    test::WriteFileBytes(source, test::MakePhoto(64, 48));
    const test::Bytes old = test::MakePhoto(20, 15);
    test::WriteFileBytes(copy, old);
    if (c.readOnly) {
        ASSERT_TRUE(SetFileAttributesW(SystemPath(copy).c_str(), FILE_ATTRIBUTE_READONLY));
    }

    Status status;
    {
        const HeldOpen holder(c.held ? copy : dir / "in");
        ASSERT_TRUE(!c.held || holder.ok()) << GetLastError();
        status = ConvertOneImage(source, copy, 32);
    }

    EXPECT_EQ(test::FolderNames(dir / "out"), std::vector<std::string>{"a.jpg"}) << "a temporary was left behind";
    if (!c.held) {
        ASSERT_TRUE(status.ok()) << status.Reason();
        test::Decoded decoded;
        ASSERT_TRUE(test::DecodeJpeg(test::ReadFileBytes(copy), &decoded));
        EXPECT_EQ(decoded.width, 32);
        EXPECT_FALSE(ReadOnly(copy)) << "the new copy is a new file";
        return;
    }
    EXPECT_EQ(status.failure, Failure::CannotWrite);
    const std::string why = "the old copy may be open in another program";
    EXPECT_NE(status.Reason().find(why), std::string::npos) << status.Reason();
    EXPECT_EQ(test::ReadFileBytes(copy), old);
    EXPECT_EQ(ReadOnly(copy), c.readOnly);
    if (c.readOnly) SetFileAttributesW(SystemPath(copy).c_str(), FILE_ATTRIBUTE_NORMAL);  // for the temp folder's removal
}

INSTANTIATE_TEST_SUITE_P(OldCopies, ConvertFileWindowsTest,
                         ::testing::Values(OldCopyCase{"ReadOnly", true, false}, OldCopyCase{"HeldOpen", false, true},
                                           OldCopyCase{"ReadOnlyAndHeldOpen", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentavo
