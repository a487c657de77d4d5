#include "source_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zentavo {

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Status OpenSourceFile(const std::string& path, UniqueFd* fd, struct stat* info) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int raw = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (raw < 0) {
        const int err = errno;
        // A socket cannot be opened at all; it is still "not a regular file", not unreadable.
        if (stat(path.c_str(), info) == 0 && !S_ISREG(info->st_mode)) return Status::Fail(Failure::NotRegularFile);
        return Status::Fail(Failure::CannotOpen, ErrnoText(err));
    }
    UniqueFd opened(raw);
    if (fstat(raw, info) != 0) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
    if (!S_ISREG(info->st_mode)) return Status::Fail(Failure::NotRegularFile);
    *fd = std::move(opened);
    return Status::Ok();
}

}  // namespace zentavo
