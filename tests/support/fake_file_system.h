// An in-memory FileSystem for tests: entries come back in the order they were added, lookups,
// folder creations and writes are recorded, any folder can be made unreadable, any path
// unwritable, and a stop can be requested from inside a listing or a creation. Keeps the
// interface's thread contract: every call may run on several threads.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace zentavo::test {

class FakeFileSystem : public FileSystem {
public:
    // Adds a folder (and its missing parents) / a file at an absolute path.
    void AddFolder(const std::string& path);
    void AddFile(const std::string& path, std::vector<unsigned char> bytes = {}, FileTime modified = {});
    // Adds `path` as a link to the existing folder `target`: it lists and stats as that folder.
    void AddFolderLink(const std::string& path, const std::string& target);
    // Listing `path` fails after `entriesBefore` entries.
    void MakeUnreadable(const std::string& path, std::size_t entriesBefore = 0);
    // Creating `path` fails as if the medium were read-only.
    void MakeUncreatable(const std::string& path);
    // Listing or creating `path` (as the caller names it) first requests a stop from `source`,
    // then goes on as usual: a stop that arrives while the walk or the creation is under way.
    void RequestStopAt(const std::string& path, std::stop_source source);
    // Writing a file at `path` fails, as when another program holds it open.
    void MakeUnwritable(const std::string& path);
    // Times written are rounded down to this many nanoseconds, as FAT (2 s) or NTFS (100 ns) do.
    void SetTimeStep(std::int64_t nanos) { timeStep_ = nanos; }

    bool IsFolder(const std::string& path) const;
    // The bytes of the file at `path`; empty when there is none.
    std::vector<unsigned char> Contents(const std::string& path) const;
    // The stamp of `path` as Stat gives it, without being recorded.
    FileStamp StampOf(const std::string& path) const;
    // Every path of a file or folder, in name order.
    std::vector<std::string> Paths() const;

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
    MachineMemory Memory() override { return memory; }
    // Links resolved, as the lookups resolve them.
    Status RealPath(const std::string& path, std::string* real) override;

    // Read them after the batch (or under no concurrent call).
    std::vector<std::string> stats;    // every path looked up, in order
    std::vector<std::string> creates;  // every MakeFolder call, in order
    std::vector<std::string> writes;   // every successful WriteReplacing, in order
    std::string cwd = "/";
    MachineMemory memory{8ULL << 30, 0};

private:
    struct Node {
        bool folder = false;
        std::uint64_t id = 0;
        std::vector<std::string> names;  // entries in insertion order
        std::string linkTo;              // non-empty for a link
        bool unreadable = false;
        std::size_t readableEntries = 0;
        std::vector<unsigned char> bytes;
        FileTime modified;
        FileTime accessed;
    };
    std::string Resolve(const std::string& path) const;
    const Node* Find(const std::string& path) const;
    void Add(const std::string& path, bool folder);
    FileStamp StampOfNode(const Node& node) const;

    mutable std::recursive_mutex mutex_;  // guards everything; visit runs without it
    std::map<std::string, Node> nodes_{{"", Node{true, 1, {}, {}, false, 0, {}, {}, {}}}};
    std::set<std::string> uncreatable_;
    std::string stopAt_;
    std::stop_source stopSource_{std::nostopstate};
    std::set<std::string> unwritable_;
    std::int64_t timeStep_ = 1;
    std::uint64_t nextId_ = 2;
};

// Passes every call on to `inner` (the real disk by default); tests override the calls they watch.
class ForwardingFileSystem : public FileSystem {
public:
    explicit ForwardingFileSystem(FileSystem& inner = SystemFileSystem()) : inner_(inner) {}
    FileStamp Stat(const std::string& path) override { return inner_.Stat(path); }
    FileStamp StatNoFollow(const std::string& path) override { return inner_.StatNoFollow(path); }
    Status OpenSource(const std::string& path, std::unique_ptr<SourceReader>* reader, FileStamp* stamp) override {
        return inner_.OpenSource(path, reader, stamp);
    }
    Status ReadHead(const std::string& path, unsigned char* buffer, std::size_t size, std::size_t* got) override {
        return inner_.ReadHead(path, buffer, size, got);
    }
    Status WriteReplacing(const std::string& target, const unsigned char* data, std::size_t size,
                          const FileStamp* source) override {
        return inner_.WriteReplacing(target, data, size, source);
    }
    Status ListFolder(const std::string& folder,
                      const std::function<void(const std::string& name)>& visit) override {
        return inner_.ListFolder(folder, visit);
    }
    Status MakeFolder(const std::string& path, bool* alreadyExists) override {
        return inner_.MakeFolder(path, alreadyExists);
    }
    Status CurrentFolder(std::string* path) override { return inner_.CurrentFolder(path); }
    MachineMemory Memory() override { return inner_.Memory(); }
    Status RealPath(const std::string& path, std::string* real) override { return inner_.RealPath(path, real); }
    bool SameEntryName(const std::string& folder, const std::string& a, const std::string& b) override {
        return inner_.SameEntryName(folder, a, b);
    }
    void RemoveLeftTemporaries(const std::string& folder) override { inner_.RemoveLeftTemporaries(folder); }
    void AbandonWrites() override { inner_.AbandonWrites(); }

private:
    FileSystem& inner_;
};

}  // namespace zentavo::test
