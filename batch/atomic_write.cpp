#include "atomic_write.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "file_system.h"

namespace zentavo {

namespace {

Status WriteError(int err) {
    return Status::Fail(Failure::CannotWrite, ErrnoText(err));
}

// Removes the temporary file unless it was renamed into place.
struct TempFileGuard {
    std::string path;
    bool keep = false;
    ~TempFileGuard() {
        if (!keep) unlink(path.c_str());
    }
};

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// After the last write, which would set the modification time to now.
bool CopyTimes(int fd, const struct stat& source) {
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    return futimens(fd, times) == 0;
}

mode_t ReadUmask() {
    // Linux reports the mask in /proc without changing it.
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found) return static_cast<mode_t>(mask);
    }
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

}  // namespace

mode_t ProcessUmask() {
    // umask() can only be read by setting it, which would race with files other threads create;
    // read it once, through /proc where possible, in a thread-safe static initialisation.
    static const mode_t mask = ReadUmask();
    return mask;
}

Status WriteFileReplacing(const std::string& target, const unsigned char* data, std::size_t size,
                          const struct stat* source, FileSystem* fs) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) return Status::Fail(Failure::CannotWrite, "no file name");
    // Hidden, and short enough that the added ".XXXXXX" keeps it within the 255-byte name limit.
    if (name.size() > 200) name.resize(200);
    std::string temp = folder + "." + name + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return WriteError(errno);
    TempFileGuard guard{temp};

    int err = 0;
    if (!WriteAll(fd, data, size)) {
        err = errno;
    } else {
        // mkostemp made it 0600; the copy should read like any new file. Its result is not looked
        // at: FUSE mounts answer ENOSYS and FAT drivers EPERM, and the copy is just as good.
        static PosixFileSystem disk;
        (void)(fs != nullptr ? *fs : disk).SetFileMode(fd, 0666 & ~ProcessUmask());
        if (source != nullptr && !CopyTimes(fd, *source)) err = errno;
    }
    // close() can be the first to report a failed write (e.g. no space on a network drive).
    if (close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return WriteError(err);

    struct stat existing;
    if (source != nullptr && stat(target.c_str(), &existing) == 0 && existing.st_dev == source->st_dev &&
        existing.st_ino == source->st_ino)
        return Status::Fail(Failure::TargetIsSource);
    if (rename(temp.c_str(), target.c_str()) != 0) return WriteError(errno);
    guard.keep = true;
    return Status::Ok();
}

}  // namespace zentavo
