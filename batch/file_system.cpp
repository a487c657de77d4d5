/*
 * Backs the FileSystem interface with POSIX calls: stat for lookups, opendir/readdir for listing,
 * and mkdir for creating folders. The base class's default SetFileMode uses fchmod to set a copy's
 * mode. Each call turns a failing errno into a Status or PathInfo that carries the system's text.
 */
#include "file_system.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace zentavo {

namespace {

// Closes the directory stream on every way out, exceptions from `visit` included.
struct DirCloser {
    DIR* dir;
    ~DirCloser() { closedir(dir); }
};

}  // namespace

Status FileSystem::SetFileMode(int fd, mode_t mode) {
    if (::fchmod(fd, mode) == 0) return Status::Ok();
    return Status::Fail(Failure::CannotWrite, ErrnoText(errno));
}

PathInfo PosixFileSystem::Stat(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once, before ErrnoText or any other call can change errno.
        const int error = errno;
        PathInfo missing;
        // Nothing there (a dangling link included): no reason to report.
        if (error == ENOENT || error == ENOTDIR) return missing;
        missing.error = ErrnoText(error);
        // Only EACCES counts as denied; other errors such as ENAMETOOLONG carry their text but
        // leave it false.
        missing.denied = error == EACCES;
        return missing;
    }
    PathInfo info;
    info.exists = true;
    info.isDirectory = S_ISDIR(st.st_mode);
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    return info;
}

Status PosixFileSystem::ListFolder(const std::string& folder,
                                   const std::function<void(const std::string& name)>& visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
    DirCloser closer{dir};
    for (;;) {
        // readdir returns null both at the end and on error; only a non-zero errno after this
        // reset tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
            return Status::Ok();
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // If `visit` throws, DirCloser still closes the stream.
        visit(name);
    }
}

Status PosixFileSystem::MakeFolder(const std::string& path, bool* alreadyExists) {
    *alreadyExists = false;
    // The process umask trims 0777 down to the folder's actual mode.
    if (::mkdir(path.c_str(), 0777) == 0) return Status::Ok();
    const int error = errno;
    *alreadyExists = error == EEXIST;
    return Status::Fail(Failure::CannotCreateFolder, ErrnoText(error));
}

}  // namespace zentavo
