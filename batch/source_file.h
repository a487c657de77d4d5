// Opening a source photograph for reading, safely.
#pragma once

#include <string>

#include <sys/stat.h>

#include "status.h"

namespace zentavo {

// An open file descriptor, closed when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    int release() { int fd = fd_; fd_ = -1; return fd; }

private:
    int fd_ = -1;
};

// Opens `path` for reading and checks that it is a regular file, filling `info` from fstat.
// The open never blocks (a FIFO or device named like a photo fails with NotRegularFile instead of
// hanging) and never makes a terminal our controlling one. Fails with CannotOpen otherwise.
Status OpenSourceFile(const std::string& path, UniqueFd* fd, struct stat* info);

}  // namespace zentavo
