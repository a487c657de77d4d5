// Special files and a full disk on POSIX: a FIFO, a socket or a link to an endless device as a
// source fails with its reason and never blocks; a write that runs out of room leaves no file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_run.h"
#include "batch/convert.h"
#include "platform/status.h"
#include "support/bad_input_files.h"
#include "support/bad_source_fixture.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;

void WriteBytes(const std::string& path, const Bytes& bytes) { test::WriteFileBytes(path, bytes); }

void MakeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << std::strerror(errno); }

// A bound Unix socket leaves a socket file behind at `path`; the descriptor is closed again.
void MakeSocketFile(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << "temp path too long for a socket";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    close(fd);
}

// More rows of the special-source table of bad_input_test.cpp.
using test::SpecialSourceCase;
using test::SpecialSourceTest;

INSTANTIATE_TEST_SUITE_P(
    Posix, SpecialSourceTest,
    ::testing::Values(
        SpecialSourceCase{"Fifo", MakeFifo, Failure::NotRegularFile},
        SpecialSourceCase{"Socket", MakeSocketFile, Failure::NotRegularFile},
        SpecialSourceCase{"LinkToEndlessDevice", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
                          Failure::NotRegularFile}),
    [](const ::testing::TestParamInfo<SpecialSourceCase>& info) { return std::string(info.param.name); });

// ---- a full disk while writing -----------------------------------------------------------------

// The write of the copy runs out of room half-way: the call reports CannotWrite and the temporary
// is removed. A file-size limit stands in for the full disk; it is set in a child process so the
// test runner keeps its own limits.
TEST(FullDiskTest, FailedWriteReportsCannotWriteAndLeavesNoTemporary) {
    TempDir dir;
    const std::string source = dir / "in/noisy.jpg";
    const std::string targetFolder = dir.MakeDir("out");
    const std::string target = targetFolder + "/noisy.jpg";
    dir.MakeDir("in");
    WriteBytes(source, test::badinput::NoisyPhoto(400, 300));
    const auto before = test::TreeSnapshot(dir / "in");
    constexpr rlim_t kRoom = 4096;  // the copy of the noisy picture is far larger

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG, as on ENOSPC
        rlimit limit{kRoom, kRoom};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
        const Status status = ConvertOneImage(source, target, 1000);
        _exit(static_cast<int>(status.failure));
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus)) << "the conversion did not return";
    EXPECT_EQ(static_cast<Failure>(WEXITSTATUS(wstatus)), Failure::CannotWrite)
        << FailureText(static_cast<Failure>(WEXITSTATUS(wstatus)));
    EXPECT_TRUE(test::FolderNames(targetFolder).empty()) << "left in the target folder: " << test::FolderNames(targetFolder)[0];
    EXPECT_EQ(test::TreeSnapshot(dir / "in"), before);
}

class BadBatchPosixTest : public test::BadBatchFixture {};

TEST_F(BadBatchPosixTest, SpecialFilesInADroppedFolderAreListedAndNeverBlock) {
    MakeFifo(wedding + "/live.jpg");
    MakeSocketFile(wedding + "/Album/socket.jpg");
    BatchProgress progress;

    const BatchResult result = Run({wedding}, progress);

    ASSERT_EQ(result.outcome, BatchOutcome::Ran);
    for (const std::string& special : {wedding + "/live.jpg", wedding + "/Album/socket.jpg"}) {
        const BatchFailure* failure = FailureFor(result, special);
        ASSERT_NE(failure, nullptr) << special << " is not listed";
        EXPECT_EQ(failure->status.failure, Failure::NotRegularFile) << failure->status.Reason();
    }
    EXPECT_EQ(result.converted, 3u);
    EXPECT_FALSE(fs::exists(root + "/Wedding/live.jpg"));
}

}  // namespace
}  // namespace zentavo
