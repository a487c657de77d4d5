#include "platform/file_system_posix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/control_group.h"
#include "platform/path_syntax.h"

namespace zentavo {

namespace {

// An open file descriptor, closed when it goes out of scope.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Closes the directory stream on every way out, exceptions from `visit` included.
struct DirCloser {
    DIR* dir;
    ~DirCloser() { closedir(dir); }
};

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::File;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISLNK(mode)) return FileKind::Link;
    return FileKind::Other;
}

FileTime TimeOf(const struct timespec& t) { return {static_cast<std::int64_t>(t.tv_sec), static_cast<std::int32_t>(t.tv_nsec)}; }

FileStamp StampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.kind = KindOf(st.st_mode);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modified = TimeOf(st.st_mtim);
    stamp.accessed = TimeOf(st.st_atim);
    stamp.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return stamp;
}

FileStamp StampOrFailure(int result, const struct stat& st) {
    if (result == 0) return StampOf(st);
    const int error = errno;
    FileStamp none;
    // Nothing there (a dangling link included): no reason to report.
    if (error == ENOENT || error == ENOTDIR) return none;
    none.kind = FileKind::Unknown;
    none.error = ErrnoText(error);
    none.denied = error == EACCES;
    return none;
}

class FdReader final : public SourceReader {
public:
    explicit FdReader(int fd) : fd_(fd) {}
    Status Read(unsigned char* buffer, std::size_t size, std::size_t* got) override {
        for (;;) {
            const ssize_t n = read(fd_.get(), buffer, size);
            if (n >= 0) {
                *got = static_cast<std::size_t>(n);
                return Status::Ok();
            }
            if (errno != EINTR) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
        }
    }

private:
    UniqueFd fd_;
};

int OpenForPeek(const char* path) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
#ifdef O_NOATIME
    // O_NOATIME keeps the check from touching the copy's dates; only the owner may ask for it.
    const int fd = open(path, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
#endif
    return open(path, flags);
}

Status WriteError(int err) { return Status::Fail(Failure::CannotWrite, ErrnoText(err)); }

// Every temporary file of ours starts so: hidden, and named for this program, so a later run
// can tell the ones an ended process left behind from anything else in the folder.
constexpr char kTempPrefix[] = ".zentavo-";
constexpr std::size_t kTempPrefixLength = sizeof kTempPrefix - 1;
constexpr std::size_t kTempSuffixLength = 7;  // ".XXXXXX"

bool IsOurTemporaryName(const std::string& name) {
    return name.size() > kTempPrefixLength + kTempSuffixLength && name.compare(0, kTempPrefixLength, kTempPrefix) == 0 &&
           name[name.size() - kTempSuffixLength] == '.';
}

}  // namespace

// The temporary files of the writes in flight, so that a process told to end at once can
// remove them first.
struct PosixFileSystem::InFlight {
    std::mutex mutex;
    std::set<std::string> paths;
    bool abandoned = false;
};

namespace {

using InFlight = PosixFileSystem::InFlight;

// Creates the temporary file `*temp` (a mkostemp template) and records it as in flight; -1 with
// errno set when it cannot, or once the writes were abandoned.
int CreateTemporary(InFlight& writes, std::string* temp) {
    std::lock_guard<std::mutex> lock(writes.mutex);
    if (writes.abandoned) {
        errno = ECANCELED;
        return -1;
    }
    const int fd = mkostemp(temp->data(), O_CLOEXEC);
    if (fd >= 0) writes.paths.insert(*temp);
    return fd;
}

// Removes the temporary file unless it was renamed into place.
struct TempFileGuard {
    InFlight& writes;
    std::string path;
    bool keep = false;
    ~TempFileGuard() {
        std::lock_guard<std::mutex> lock(writes.mutex);
        if (!keep) unlink(path.c_str());
        writes.paths.erase(path);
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

// The access and modification times of `source`, as futimens and utimensat take them.
std::array<struct timespec, 2> TimesOf(const FileStamp& source) {
    return {{{static_cast<time_t>(source.accessed.seconds), source.accessed.nanos},
             {static_cast<time_t>(source.modified.seconds), source.modified.nanos}}};
}

// After the last write, which would set the modification time to now.
bool CopyTimes(int fd, const FileStamp& source) { return futimens(fd, TimesOf(source).data()) == 0; }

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

bool SameFile(const FileStamp& a, const FileStamp& b) { return a.exists() && b.exists() && a.id == b.id; }

}  // namespace

mode_t ProcessUmask() {
    // umask() can only be read by setting it, which would race with files other threads create;
    // read it once, through /proc where possible, in a thread-safe static initialisation.
    static const mode_t mask = ReadUmask();
    return mask;
}

FileStamp PosixFileSystem::Stat(const std::string& path) {
    struct stat st {};
    const int result = ::stat(path.c_str(), &st);
    return StampOrFailure(result, st);
}

FileStamp PosixFileSystem::StatNoFollow(const std::string& path) {
    struct stat st {};
    const int result = ::lstat(path.c_str(), &st);
    return StampOrFailure(result, st);
}

Status PosixFileSystem::OpenSource(const std::string& path, std::unique_ptr<SourceReader>* reader,
                                   FileStamp* stamp) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int raw = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (raw < 0) {
        const int err = errno;
        // A socket cannot be opened at all; it is still "not a regular file", not unreadable.
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return Status::Fail(Failure::NotRegularFile);
        return Status::Fail(Failure::CannotOpen, ErrnoText(err));
    }
    UniqueFd opened(raw);
    if (fstat(raw, &info) != 0) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
    if (!S_ISREG(info.st_mode)) return Status::Fail(Failure::NotRegularFile);
    *stamp = StampOf(info);
    *reader = std::make_unique<FdReader>(opened.release());
    return Status::Ok();
}

Status PosixFileSystem::ReadHead(const std::string& path, unsigned char* buffer, std::size_t size,
                                 std::size_t* got) {
    *got = 0;
    const UniqueFd fd(OpenForPeek(path.c_str()));
    if (fd.get() < 0) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
    ssize_t n;
    do {
        n = pread(fd.get(), buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
    *got = static_cast<std::size_t>(n);
    return Status::Ok();
}

Status PosixFileSystem::WriteReplacing(const std::string& target, const unsigned char* data, std::size_t size,
                                       const FileStamp* source) {
    const std::size_t slash = LastPathSeparator(target);
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) return Status::Fail(Failure::CannotWrite, "no file name");
    // Short enough that the prefix and the added ".XXXXXX" keep it within the 255-byte name limit.
    if (name.size() > 200) name.resize(200);
    std::string temp = folder + kTempPrefix + name + ".XXXXXX";
    const int fd = CreateTemporary(*writes_, &temp);
    if (fd < 0) return WriteError(errno);
    TempFileGuard guard{*writes_, temp};

    int err = 0;
    struct stat dated {};  // the copy's dates as the file system keeps them (FAT rounds them)
    if (!WriteAll(fd, data, size)) {
        err = errno;
    } else {
        // mkostemp made it 0600; the copy should read like any new file. Its result is not looked
        // at: FUSE mounts answer ENOSYS and FAT drivers EPERM, and the copy is just as good.
        (void)SetFileMode(fd, 0666 & ~ProcessUmask());
        if (source != nullptr && (!CopyTimes(fd, *source) || fstat(fd, &dated) != 0)) err = errno;
    }
    // close() can be the first to report a failed write (e.g. no space on a network drive).
    if (close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return WriteError(err);

    if (source != nullptr && SameFile(Stat(target), *source)) return Status::Fail(Failure::TargetIsSource);
    if (!RenameInto(temp, target)) return WriteError(errno);
    guard.keep = true;
    if (source != nullptr) {
        // A FAT card mounted through FUSE dates a file anew when it is renamed: set the dates
        // again where they changed, or every copy reads as made today and every re-run makes it
        // again. A failure here fails the copy (it stays, complete, with the wrong date).
        struct stat now {};
        if (lstat(target.c_str(), &now) != 0) return WriteError(errno);
        const bool changed = now.st_mtim.tv_sec != dated.st_mtim.tv_sec || now.st_mtim.tv_nsec != dated.st_mtim.tv_nsec ||
                             now.st_atim.tv_sec != dated.st_atim.tv_sec || now.st_atim.tv_nsec != dated.st_atim.tv_nsec;
        if (changed) {
            const Status redated = SetFileTimes(target, *source);
            if (!redated.ok()) return redated;
        }
    }
    return Status::Ok();
}

Status PosixFileSystem::SetFileTimes(const std::string& path, const FileStamp& source) {
    if (utimensat(AT_FDCWD, path.c_str(), TimesOf(source).data(), AT_SYMLINK_NOFOLLOW) == 0) return Status::Ok();
    return WriteError(errno);
}

bool PosixFileSystem::RenameInto(const std::string& temp, const std::string& target) {
    return rename(temp.c_str(), target.c_str()) == 0;
}

Status PosixFileSystem::SetFileMode(int fd, mode_t mode) {
    if (::fchmod(fd, mode) == 0) return Status::Ok();
    return Status::Fail(Failure::CannotWrite, ErrnoText(errno));
}

Status PosixFileSystem::ListFolder(const std::string& folder,
                                   const std::function<void(const std::string& name)>& visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
    DirCloser closer{dir};
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
            return Status::Ok();
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        visit(name);
    }
}

Status PosixFileSystem::MakeFolder(const std::string& path, bool* alreadyExists) {
    *alreadyExists = false;
    if (::mkdir(path.c_str(), 0777) == 0) return Status::Ok();
    const int error = errno;
    *alreadyExists = error == EEXIST;
    return Status::Fail(Failure::CannotCreateFolder, ErrnoText(error));
}

Status PosixFileSystem::CurrentFolder(std::string* path) {
    std::string buffer(4096, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    *path = buffer;
    return Status::Ok();
}

Status PosixFileSystem::RealPath(const std::string& path, std::string* real) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
    *real = resolved;
    std::free(resolved);
    return Status::Ok();
}

bool PosixFileSystem::SameEntryName(const std::string& folder, const std::string& a, const std::string& b) {
    if (a == b) return true;
    // Ask the file system itself: make our own file under one name and look it up by the other.
    const std::string base = JoinPath(folder, kTempPrefix);
    std::string probe = base + a + ".XXXXXX";
    if (probe.size() - folder.size() > NAME_MAX) return true;  // cannot ask: take them as one, losing nothing
    const int fd = CreateTemporary(*writes_, &probe);
    if (fd < 0) return true;
    close(fd);
    TempFileGuard guard{*writes_, probe};
    // The probe's name is new (its random suffix), so finding it under the other spelling means
    // the file system takes both for one name. Its identity would tell nothing: a FAT card mounted
    // through FUSE gives every spelling of a name an inode number of its own.
    struct stat other {};
    const std::string suffix = probe.substr(probe.size() - kTempSuffixLength);
    return ::lstat((base + b + suffix).c_str(), &other) == 0;
}

void PosixFileSystem::RemoveLeftTemporaries(const std::string& folder) {
    std::vector<std::string> left;
    (void)ListFolder(folder, [&](const std::string& name) {
        if (IsOurTemporaryName(name)) left.push_back(JoinPath(folder, name));
    });
    InFlight& writes = *writes_;
    std::lock_guard<std::mutex> lock(writes.mutex);
    for (const std::string& path : left) {
        struct stat st {};
        if (writes.paths.count(path) == 0 && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
    }
}

void PosixFileSystem::AbandonWrites() {
    InFlight& writes = *writes_;
    // The writers hold the lock only to create or remove a temporary file; once abandoned, none
    // creates another.
    std::lock_guard<std::mutex> lock(writes.mutex);
    writes.abandoned = true;
    for (const std::string& path : writes.paths) unlink(path.c_str());
}

MachineMemory PosixFileSystem::Memory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const std::uint64_t physical = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    return {physical, ControlGroupMemoryLimit(cgroupRoot_)};
}

PosixFileSystem::PosixFileSystem(std::string cgroupRoot)
    : cgroupRoot_(std::move(cgroupRoot)), writes_(std::make_shared<InFlight>()) {}

PosixFileSystem::~PosixFileSystem() = default;

FileSystem& SystemFileSystem() {
    // Never destroyed: a signal may end the process at once while it ends (AbandonWrites).
    static PosixFileSystem* const fs = new PosixFileSystem;
    return *fs;
}

}  // namespace zentavo
