// An in-memory FileSystem for tests: entries come back in the order they were added, lookups and
// folder creations are recorded, any folder can be made unreadable, and a stop can be requested
// from inside a listing or a creation. Keeps the interface's thread contract: Stat may run on
// several threads at once.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "file_system.h"

namespace zentavo::test {

class FakeFileSystem : public FileSystem {
public:
    // Adds a folder (and its missing parents) / a file at an absolute path.
    void AddFolder(const std::string& path);
    void AddFile(const std::string& path);
    // Adds `path` as a link to the existing folder `target`: it lists and stats as that folder.
    void AddFolderLink(const std::string& path, const std::string& target);
    // Listing `path` fails after `entriesBefore` entries.
    void MakeUnreadable(const std::string& path, std::size_t entriesBefore = 0);
    // Creating `path` fails as if the medium were read-only.
    void MakeUncreatable(const std::string& path);
    // Listing or creating `path` (as the caller names it) first requests a stop from `source`,
    // then goes on as usual: a stop that arrives while the walk or the creation is under way.
    void RequestStopAt(const std::string& path, std::stop_source source);

    bool IsFolder(const std::string& path) const;

    PathInfo Stat(const std::string& path) override;
    Status ListFolder(const std::string& folder,
                      const std::function<void(const std::string& name)>& visit) override;
    Status MakeFolder(const std::string& path, bool* alreadyExists) override;

    std::vector<std::string> stats;    // every path looked up, in order; read it after the batch
    std::vector<std::string> creates;  // every MakeFolder call, in order

private:
    struct Node {
        bool folder = false;
        std::uint64_t id = 0;
        std::vector<std::string> names;  // entries in insertion order
        std::string linkTo;              // non-empty for a link
        bool unreadable = false;
        std::size_t readableEntries = 0;
    };
    std::string Resolve(const std::string& path) const;
    Node* Find(const std::string& path);
    void Add(const std::string& path, bool folder);

    std::mutex statsMutex_;  // concurrent Stat calls append to `stats`
    std::map<std::string, Node> nodes_{{"", Node{true, 1, {}, {}, false, 0}}};
    std::set<std::string> uncreatable_;
    std::string stopAt_;
    std::stop_source stopSource_{std::nostopstate};
    std::uint64_t nextId_ = 2;
};

}  // namespace zentavo::test
