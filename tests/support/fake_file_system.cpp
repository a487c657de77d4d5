/*
 * Keeps a whole tree in memory as a map from resolved path to Node, where each node holds its
 * kind, an id, its child names in insertion order, an optional link target, listing faults, bytes
 * and times. Resolve turns any caller path into a map key, following links component by component,
 * and Find, Add and every public call go through it. Public calls lock one recursive mutex because
 * they call each other (AddFile calls Add, WriteReplacing calls IsFolder and Add). ListFolder
 * copies a folder's names under the lock and visits them after releasing it, so the callback may
 * call back in. Stat, MakeFolder and successful writes are appended to public logs.
 */
#include "support/fake_file_system.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/path_syntax.h"
#include "support/temp_dir.h"

namespace zentavo::test {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// With no separator the parent is "", and "/a" also gives "", which is the root's key.
std::string ParentOf(const std::string& path) {
    const std::size_t slash = LastPathSeparator(path);
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = LastPathSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Floors toward minus infinity, not toward zero: {3, 500000000} with a 2 s step becomes {2, 0},
// and {-1, 500000000} (total -0.5 s) becomes {-2, 0}.
FileTime RoundDown(FileTime t, std::int64_t step) {
    constexpr std::int64_t kNanos = 1000000000;
    std::int64_t total = t.seconds * kNanos + t.nanos;
    std::int64_t q = total / step;
    if (total % step != 0 && total < 0) --q;
    total = q * step;
    std::int64_t seconds = total / kNanos, nanos = total % kNanos;
    // Keeps nanos in [0, 1e9): a total of -0.5 s with step 1 splits into 0 and -500000000,
    // corrected to {-1, 500000000}.
    if (nanos < 0) {
        nanos += kNanos;
        --seconds;
    }
    return {seconds, static_cast<std::int32_t>(nanos)};
}

// Hands out its own copy of the bytes in order; each Read returns at most `size` bytes, sets *got
// to 0 once all are consumed, and never fails.
class BytesReader final : public SourceReader {
public:
    explicit BytesReader(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    Status Read(unsigned char* buffer, std::size_t size, std::size_t* got) override {
        *got = std::min(size, bytes_.size() - position_);
        if (*got != 0) std::memcpy(buffer, bytes_.data() + position_, *got);
        position_ += *got;
        return Status::Ok();
    }

private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
};

}  // namespace

// Paths are kept with "/" between components and without a trailing one; "/" itself is the
// root node "". Either separator of the platform is read. Links resolve anywhere along the path,
// and repeated separators count as one, as on a real disk.
std::string FakeFileSystem::Resolve(const std::string& path) const {
    // Examples: "/", "" and "//" give "" (the root); "a//b/" gives "/a/b"; if "/a" links to "/b",
    // then "/a/c" gives "/b/c".
    std::string resolved;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end])) ++end;
        if (end > start) {
            resolved += "/" + path.substr(start, end - start);
            auto it = nodes_.find(resolved);
            // The link target replaces everything resolved so far and is used as stored, so later
            // components are appended to it.
            if (it != nodes_.end() && !it->second.linkTo.empty()) resolved = it->second.linkTo;
        }
        start = end + 1;
    }
    return resolved;
}

const FakeFileSystem::Node* FakeFileSystem::Find(const std::string& path) const {
    auto it = nodes_.find(Resolve(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

void FakeFileSystem::Add(const std::string& path, bool folder) {
    Lock lock(mutex_);
    const std::string resolved = Resolve(path);
    const std::string parent = ParentOf(resolved);
    // Adds missing parents through AddFolder, which recurses back into Add until it reaches a
    // parent that exists or the root.
    if (!parent.empty() && nodes_.count(parent) == 0) AddFolder(parent);
    nodes_[parent].names.push_back(NameOf(resolved));
    Node node;
    node.folder = folder;
    // Ids count up from 2 because the root holds 1, so every node's id is distinct.
    node.id = nextId_++;
    nodes_[resolved] = node;
}

void FakeFileSystem::AddFolder(const std::string& path) { Add(path, true); }

void FakeFileSystem::AddFile(const std::string& path, std::vector<unsigned char> bytes, FileTime modified) {
    Lock lock(mutex_);
    Add(path, false);
    // Add stored the node under the resolved key, so the same key is needed here.
    Node& node = nodes_[Resolve(path)];
    node.bytes = std::move(bytes);
    node.modified = node.accessed = modified;
}

void FakeFileSystem::AddFolderLink(const std::string& path, const std::string& target) {
    Lock lock(mutex_);
    Add(path, true);
    nodes_[path].linkTo = target;
}

void FakeFileSystem::MakeUnreadable(const std::string& path, std::size_t entriesBefore) {
    Lock lock(mutex_);
    nodes_[path].unreadable = true;
    nodes_[path].readableEntries = entriesBefore;
}

void FakeFileSystem::MakeUncreatable(const std::string& path) {
    Lock lock(mutex_);
    uncreatable_.insert(path);
}

void FakeFileSystem::RequestStopAt(const std::string& path, std::stop_source source) {
    Lock lock(mutex_);
    stopAt_ = path;
    stopSource_ = std::move(source);
}

void FakeFileSystem::MakeUnwritable(const std::string& path) {
    Lock lock(mutex_);
    unwritable_.insert(Resolve(path));
}

bool FakeFileSystem::IsFolder(const std::string& path) const {
    Lock lock(mutex_);
    const Node* node = Find(path);
    return node != nullptr && node->folder;
}

std::vector<unsigned char> FakeFileSystem::Contents(const std::string& path) const {
    Lock lock(mutex_);
    const Node* node = Find(path);
    return node == nullptr ? std::vector<unsigned char>() : node->bytes;
}

FileStamp FakeFileSystem::StampOfNode(const Node& node) const {
    FileStamp stamp;
    stamp.kind = node.folder ? FileKind::Folder : FileKind::File;
    stamp.size = node.bytes.size();
    stamp.modified = node.modified;
    stamp.accessed = node.accessed;
    // Only node.id varies between nodes, which makes ids equal exactly when the node is the same,
    // including one reached through a link.
    stamp.id = {7, node.id};
    return stamp;
}

FileStamp FakeFileSystem::StampOf(const std::string& path) const {
    Lock lock(mutex_);
    const Node* node = Find(path);
    return node == nullptr ? FileStamp() : StampOfNode(*node);
}

std::vector<std::string> FakeFileSystem::Paths() const {
    Lock lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& [path, node] : nodes_)
        if (!path.empty()) paths.push_back(path);
    return paths;
}

FileStamp FakeFileSystem::Stat(const std::string& path) {
    Lock lock(mutex_);
    // Every lookup is recorded, even one for a path that does not exist; a missing path gives a
    // default FileStamp.
    stats.push_back(path);
    return StampOf(path);
}

FileStamp FakeFileSystem::StatNoFollow(const std::string& path) {
    Lock lock(mutex_);
    stats.push_back(path);
    // Only the last component may be a link that is not followed.
    const std::string parent = Resolve(ParentOf(path));
    auto it = nodes_.find(parent + "/" + NameOf(path));
    if (it != nodes_.end() && !it->second.linkTo.empty()) {
        FileStamp link;
        link.kind = FileKind::Link;
        link.id = {7, it->second.id};
        return link;
    }
    return StampOf(path);
}

Status FakeFileSystem::OpenSource(const std::string& path, std::unique_ptr<SourceReader>* reader, FileStamp* stamp) {
    Lock lock(mutex_);
    const Node* node = Find(path);
    if (node == nullptr) return Status::Fail(Failure::CannotOpen, "no such file");
    if (node->folder) return Status::Fail(Failure::NotRegularFile);
    *stamp = StampOfNode(*node);
    *reader = std::make_unique<BytesReader>(node->bytes);
    return Status::Ok();
}

Status FakeFileSystem::ReadHead(const std::string& path, unsigned char* buffer, std::size_t size, std::size_t* got) {
    Lock lock(mutex_);
    *got = 0;
    const Node* node = Find(path);
    if (node == nullptr || node->folder) return Status::Fail(Failure::CannotOpen, "no such file");
    *got = std::min(size, node->bytes.size());
    if (*got != 0) std::memcpy(buffer, node->bytes.data(), *got);
    return Status::Ok();
}

Status FakeFileSystem::WriteReplacing(const std::string& target, const unsigned char* data, std::size_t size,
                                      const FileStamp* source) {
    Lock lock(mutex_);
    const std::string resolved = Resolve(target);
    // The parent must already be an existing folder; nothing is created on the way.
    if (!IsFolder(ParentOf(resolved))) return Status::Fail(Failure::CannotWrite, "no such folder");
    const Node* existing = Find(resolved);
    if (existing != nullptr && existing->folder) return Status::Fail(Failure::CannotWrite, "is a folder");
    // Comparing ids catches a target that is the source itself, also when reached through another
    // path or a link.
    if (source != nullptr && existing != nullptr && StampOfNode(*existing).id == source->id)
        return Status::Fail(Failure::TargetIsSource);
    if (unwritable_.count(resolved) != 0) return Status::Fail(Failure::CannotWrite, "in use by another program");
    if (existing == nullptr) Add(resolved, false);
    Node& node = nodes_[resolved];
    // A fresh id on every write, so a stamp taken before the write no longer matches the file.
    node.id = nextId_++;  // a new file took the old one's place
    node.bytes.assign(data, data + size);
    // Without a source stamp, both times become {1, 0} before rounding.
    node.modified = RoundDown(source != nullptr ? source->modified : FileTime{1, 0}, timeStep_);
    node.accessed = RoundDown(source != nullptr ? source->accessed : FileTime{1, 0}, timeStep_);
    writes.push_back(target);
    return Status::Ok();
}

Status FakeFileSystem::ListFolder(const std::string& folder,
                                  const std::function<void(const std::string& name)>& visit) {
    std::vector<std::string> names;  // visit may add nodes
    bool unreadable = false;
    std::size_t readable = 0;
    {
        Lock lock(mutex_);
        // The stop is requested before the existence check, so naming a missing folder still
        // triggers it.
        if (Slashed(folder) == Slashed(stopAt_)) stopSource_.request_stop();  // either separator on Windows
        const Node* node = Find(folder);
        if (node == nullptr || !node->folder) return Status::Fail(Failure::CannotOpen, "no such folder");
        names = node->names;
        unreadable = node->unreadable;
        readable = node->readableEntries;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With readableEntries 2 and five names, names 0 and 1 are visited and the call fails at
        // index 2.
        if (unreadable && i >= readable) return Status::Fail(Failure::CannotOpen, "permission denied");
        visit(names[i]);
    }
    // Covers a folder with no more names than the readable count, such as an empty one made
    // unreadable with the default 0: all are visited, then it fails.
    if (unreadable && names.size() <= readable) return Status::Fail(Failure::CannotOpen, "permission denied");
    return Status::Ok();
}

Status FakeFileSystem::MakeFolder(const std::string& path, bool* alreadyExists) {
    Lock lock(mutex_);
    creates.push_back(path);
    if (Slashed(path) == Slashed(stopAt_)) stopSource_.request_stop();
    *alreadyExists = Find(path) != nullptr;
    if (*alreadyExists) return Status::Fail(Failure::CannotCreateFolder, "exists");
    const std::string resolved = Resolve(path);
    const std::string parent = ParentOf(resolved);
    if (!IsFolder(parent)) return Status::Fail(Failure::CannotCreateFolder, "no parent");
    if (uncreatable_.count(resolved) != 0) return Status::Fail(Failure::CannotCreateFolder, "read-only");
    Add(resolved, true);
    return Status::Ok();
}

Status FakeFileSystem::CurrentFolder(std::string* path) {
    *path = cwd;
    return Status::Ok();
}

Status FakeFileSystem::RealPath(const std::string& path, std::string* real) {
    Lock lock(mutex_);
    *real = Resolve(path);
    // Find resolves *real a second time, which gives the same key unless the resolved path still
    // passes through a link.
    if (Find(*real) == nullptr) return Status::Fail(Failure::CannotOpen, "No such file or directory");
    return Status::Ok();
}

}  // namespace zentavo::test
