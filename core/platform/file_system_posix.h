// The POSIX file system (Linux and its kin).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace zentavo {

// stat and lstat, open/read, opendir/readdir, mkdir(path, 0777), getcwd; copies are written
// with mkostemp, fchmod, futimens and rename (and utimensat where the rename changed their
// dates); the memory from sysconf and the control groups.
class PosixFileSystem : public FileSystem {
public:
    // `cgroupRoot` is where Memory() looks for the control-group limits; another folder lets a
    // test stand in for the system's files.
    explicit PosixFileSystem(std::string cgroupRoot = "/sys/fs/cgroup");
    ~PosixFileSystem() override;

    FileStamp Stat(const std::string& path) override;
    FileStamp StatNoFollow(const std::string& path) override;
    Status OpenSource(const std::string& path, std::unique_ptr<SourceReader>* reader, FileStamp* stamp) override;
    Status ReadHead(const std::string& path, unsigned char* buffer, std::size_t size, std::size_t* got) override;
    Status WriteReplacing(const std::string& target, const unsigned char* data, std::size_t size,
                          const FileStamp* source) override;
    Status ListFolder(const std::string& folder,
                      const std::function<void(const std::string& name)>& visit) override;
    Status MakeFolder(const std::string& path, bool* alreadyExists) override;
    Status CurrentFolder(std::string* path) override;
    MachineMemory Memory() override;
    Status RealPath(const std::string& path, std::string* real) override;
    bool SameEntryName(const std::string& folder, const std::string& a, const std::string& b) override;
    void RemoveLeftTemporaries(const std::string& folder) override;
    void AbandonWrites() override;

    // Gives the open file `fd` (a new copy, not yet renamed into place) the permission bits
    // `mode`; fails with CannotWrite and the system's reason. WriteReplacing treats a failure as
    // harmless: some file systems (FAT, exFAT, FUSE mounts) cannot store a mode. Thread-safe;
    // tests override it to stand in for such a file system.
    virtual Status SetFileMode(int fd, mode_t mode);

    // Gives the file at `path` (a copy just renamed into place; a link there is not followed) the
    // modification and access times of `source`; fails with CannotWrite and the system's reason.
    // WriteReplacing calls it only where the rename dated the copy anew, and fails the copy when
    // it fails. Thread-safe; tests override it to stand in for a file system that refuses it.
    virtual Status SetFileTimes(const std::string& path, const FileStamp& source);

    struct InFlight;
    // Renames the finished copy `temp` to `target`, replacing it; false with errno set when it
    // fails. Thread-safe; tests override it to stand in for a file system that dates a file anew
    // when it is renamed (a FAT card mounted through FUSE).
    virtual bool RenameInto(const std::string& temp, const std::string& target);

private:
    const std::string cgroupRoot_;
    // The temporary files of this object's writes in flight (AbandonWrites removes them).
    const std::shared_ptr<InFlight> writes_;
};

// The process's file mode creation mask, read once; new copies get 0666 less it.
mode_t ProcessUmask();

}  // namespace zentavo
