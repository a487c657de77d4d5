// Every call the core makes to the operating system, behind one interface, so that the core is
// the same on every platform and tests can stand in for the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/status.h"

namespace zentavo {

// What a lookup of a path found.
enum class FileKind {
    Missing,  // nothing of that name (or a folder on the way is missing or is not a folder)
    Unknown,  // the lookup failed for another reason (no rights, I/O error)
    File,     // a regular file
    Folder,
    Link,     // a symbolic link (or other reparse point), only from StatNoFollow
    Other,    // FIFO, socket, device
};

// A point in time as seconds and nanoseconds since 1970-01-01 UTC, as exact as the file
// system keeps it (1 ns on ext4, 100 ns on NTFS, 2 s on FAT).
struct FileTime {
    std::int64_t seconds = 0;
    std::int32_t nanos = 0;  // 0..999 999 999
    bool operator==(const FileTime&) const = default;
};

// Which file a path names: two paths name the same file exactly when their ids are equal
// (device and inode on POSIX, volume serial and file index on Windows).
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileId&) const = default;
};

// What the system says about one file.
struct FileStamp {
    FileKind kind = FileKind::Missing;
    std::uint64_t size = 0;
    FileTime modified;
    FileTime accessed;
    FileId id;
    // When the lookup failed although something may be there (kind Unknown: a folder on the way
    // cannot be entered, the path is too long for the system, ...): the system's text for it.
    std::string error;
    // The lookup was refused: a folder on the way lets its entries be listed but not entered.
    bool denied = false;

    bool exists() const { return kind != FileKind::Missing && kind != FileKind::Unknown; }
    bool isFolder() const { return kind == FileKind::Folder; }
};

// A source opened for reading, read front to back; closed when destroyed.
class SourceReader {
public:
    virtual ~SourceReader() = default;
    // Reads up to `size` bytes into `buffer`; `*got` == 0 at the end of the file. Fails with
    // CannotOpen and the system's reason on a read error.
    virtual Status Read(unsigned char* buffer, std::size_t size, std::size_t* got) = 0;
};

// The memory of the machine as this process may use it.
struct MachineMemory {
    std::uint64_t physical = 0;  // installed memory; 0 when unknown
    std::uint64_t limit = 0;     // a lower limit set on this process (control group, job); 0 when none
};

// Paths are UTF-8 in the platform's syntax (path_syntax.h).
//
// Threads: Stat, StatNoFollow, OpenSource (and the reader it hands out, used by one thread at a
// time), ReadHead, WriteReplacing and Memory may be called from several threads at once: the
// conversion workers run them concurrently, so an implementation must make them safe for that.
// ListFolder, MakeFolder and CurrentFolder are called by one thread only and never while any
// other call is running (the scan, the folder creation and the command line's start).
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Looks up `path`, following links.
    virtual FileStamp Stat(const std::string& path) = 0;

    // Looks up `path` itself: a link is reported as a Link, not followed.
    virtual FileStamp StatNoFollow(const std::string& path) = 0;

    // Opens the source photograph `path` for reading and fills `*stamp` from the open file. The
    // open never blocks (a FIFO or device named like a photo fails instead of hanging). Fails
    // with NotRegularFile when `path` is not a regular file, CannotOpen otherwise.
    virtual Status OpenSource(const std::string& path, std::unique_ptr<SourceReader>* reader,
                              FileStamp* stamp) = 0;

    // Reads the first up to `size` bytes of the file at `path` without following a link at
    // `path` and, where the system allows, without changing its access time. `*got` tells how
    // many were read. Fails with CannotOpen.
    virtual Status ReadHead(const std::string& path, unsigned char* buffer, std::size_t size,
                            std::size_t* got) = 0;

    // Writes `size` bytes to a temporary file in the folder of `target` (hidden, with a prefix
    // of ours: see RemoveLeftTemporaries) and replaces `target` with it in one step, so the file
    // at `target` is the old one or the complete new one and the temporary file never stays
    // behind (unless the process is killed; AbandonWrites removes it before a quick end). The new file gets the permissions of a new file;
    // when `source` is given, it gets its modification and access times before it is moved into
    // place, and when `target` names that very file (same FileId, e.g. through a linked folder)
    // the write fails with TargetIsSource and leaves it alone. Setting the permissions is best
    // effort: a file system that cannot store them (FAT, exFAT, FUSE) still gets the complete,
    // dated copy. Other failures (missing folder,
    // no space, no rights, the old file held open by another program) give CannotWrite with the
    // reason. Creates no folder.
    virtual Status WriteReplacing(const std::string& target, const unsigned char* data, std::size_t size,
                                  const FileStamp* source) = 0;

    // Calls `visit` with the name of every entry of `folder` except "." and "..", in the order
    // the platform returns them. `visit` may itself list other folders. Fails (CannotOpen) when
    // the folder cannot be opened or an entry cannot be read; entries seen before stay seen.
    virtual Status ListFolder(const std::string& folder,
                              const std::function<void(const std::string& name)>& visit) = 0;

    // Creates the one folder `path` (its parent must exist). Fails with CannotCreateFolder when
    // the name exists already (as file or folder), the parent is missing, or on any other error;
    // `*alreadyExists` tells the first case apart.
    virtual Status MakeFolder(const std::string& path, bool* alreadyExists) = 0;

    // The absolute current folder in `*path`. Fails with CannotOpen (e.g. after it was removed).
    virtual Status CurrentFolder(std::string* path) = 0;

    // The machine's memory and this process's limit.
    virtual MachineMemory Memory() = 0;

    // The calls below have bodies for a file system without links, without letter case folding
    // and without temporary files (a stand-in in a test); the system's file systems override them.

    // The absolute path of the existing `path` with every link on the way resolved, in a form
    // that compares byte for byte with that of any other path of the same file system. Fails
    // with CannotOpen. Called by one thread only, like ListFolder.
    virtual Status RealPath(const std::string& path, std::string* real) {
        *real = path;
        return Status::Ok();
    }

    // Whether the names `a` and `b` name one entry in the existing `folder` on the file system
    // that holds it (a file system that ignores letter case makes "Wedding" and "wedding" one),
    // asked of that file system itself with a temporary file of ours, created and removed again.
    // Called by one thread only, like ListFolder.
    virtual bool SameEntryName(const std::string& folder, const std::string& a, const std::string& b) {
        (void)folder;
        return a == b;
    }

    // Removes from `folder` the temporary files that WriteReplacing of an earlier process left
    // there when that process was killed; they carry a prefix nothing else carries. Those of
    // writes in flight in this process stay. Called by one thread only, like ListFolder.
    virtual void RemoveLeftTemporaries(const std::string& folder) { (void)folder; }

    // For a process about to end at once: removes the temporary files of the writes in flight
    // and makes every later WriteReplacing fail. Safe to call from any thread, at any time.
    virtual void AbandonWrites() {}
};

// The operating system's file system; lives as long as the process.
FileSystem& SystemFileSystem();

}  // namespace zentavo
