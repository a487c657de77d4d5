// The file-system operations the scan and the folder creation rely on, behind one interface so
// tests can stand in for the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <sys/types.h>

#include "status.h"

namespace zentavo {

// What a lookup of one path found. Links are followed.
struct PathInfo {
    bool exists = false;
    bool isDirectory = false;
    std::uint64_t device = 0;  // with `inode`, tells whether two paths name the same folder
    std::uint64_t inode = 0;
    // When the lookup failed although something may be there (a folder on the way cannot be
    // entered, the path is too long for the system, ...): the system's text for it. Empty when
    // the lookup succeeded or nothing is there.
    std::string error;
    // The lookup was refused: a folder on the way lets its entries be listed but not entered.
    bool denied = false;
};

// Threads: Stat may be called from several threads at once (the conversion workers look up
// targets concurrently), and so may SetFileMode; an implementation must make both safe for that.
// ListFolder and MakeFolder are called by one thread only and never while any other call is
// running.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Looks up `path`, following links; exists == false when the lookup fails.
    virtual PathInfo Stat(const std::string& path) = 0;

    // Calls `visit` with the name of every entry of `folder` except "." and "..", in the order
    // the platform returns them. `visit` may itself list other folders. Fails (CannotOpen) when
    // the folder cannot be opened or an entry cannot be read; entries seen before stay seen.
    virtual Status ListFolder(const std::string& folder,
                              const std::function<void(const std::string& name)>& visit) = 0;

    // Creates the one folder `path` (its parent must exist). Fails with CannotCreateFolder when
    // the name exists already (as file or folder), the parent is missing, or on any other error;
    // `*alreadyExists` tells the first case apart.
    virtual Status MakeFolder(const std::string& path, bool* alreadyExists) = 0;

    // Gives the open file `fd` (a new copy, not yet renamed into place) the permission bits
    // `mode`; fails with CannotWrite and the system's reason. Callers treat a failure as
    // harmless: some file systems (FAT, exFAT, FUSE mounts) cannot store a mode.
    virtual Status SetFileMode(int fd, mode_t mode);
};

// The real file system: stat (following links), opendir/readdir, mkdir(path, 0777), fchmod.
class PosixFileSystem final : public FileSystem {
public:
    PathInfo Stat(const std::string& path) override;
    Status ListFolder(const std::string& folder,
                      const std::function<void(const std::string& name)>& visit) override;
    Status MakeFolder(const std::string& path, bool* alreadyExists) override;
};

}  // namespace zentavo
