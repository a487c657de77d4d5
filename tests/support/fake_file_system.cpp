#include "fake_file_system.h"

#include <utility>

namespace zentavo::test {

namespace {

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

// Paths are kept without a trailing "/"; "/" itself is the root node "". Links resolve anywhere
// along the path, and repeated "/" count as one, as on a real disk.
std::string FakeFileSystem::Resolve(const std::string& path) const {
    std::string resolved;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            resolved += "/" + path.substr(start, end - start);
            auto it = nodes_.find(resolved);
            if (it != nodes_.end() && !it->second.linkTo.empty()) resolved = it->second.linkTo;
        }
        start = end + 1;
    }
    return resolved;
}

FakeFileSystem::Node* FakeFileSystem::Find(const std::string& path) {
    auto it = nodes_.find(Resolve(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

void FakeFileSystem::Add(const std::string& path, bool folder) {
    const std::string parent = ParentOf(path);
    if (!parent.empty() && nodes_.count(parent) == 0) AddFolder(parent);
    nodes_[parent].names.push_back(NameOf(path));
    Node node;
    node.folder = folder;
    node.id = nextId_++;
    nodes_[path] = node;
}

void FakeFileSystem::AddFolder(const std::string& path) { Add(path, true); }
void FakeFileSystem::AddFile(const std::string& path) { Add(path, false); }

void FakeFileSystem::AddFolderLink(const std::string& path, const std::string& target) {
    Add(path, true);
    nodes_[path].linkTo = target;
}

void FakeFileSystem::MakeUnreadable(const std::string& path, std::size_t entriesBefore) {
    nodes_[path].unreadable = true;
    nodes_[path].readableEntries = entriesBefore;
}

void FakeFileSystem::MakeUncreatable(const std::string& path) { uncreatable_.insert(path); }

void FakeFileSystem::RequestStopAt(const std::string& path, std::stop_source source) {
    stopAt_ = path;
    stopSource_ = std::move(source);
}

bool FakeFileSystem::IsFolder(const std::string& path) const {
    auto it = nodes_.find(Resolve(path));
    return it != nodes_.end() && it->second.folder;
}

PathInfo FakeFileSystem::Stat(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(statsMutex_);
        stats.push_back(path);
    }
    const Node* node = Find(path);
    if (node == nullptr) return {};
    PathInfo info;
    info.exists = true;
    info.isDirectory = node->folder;
    info.device = 7;
    info.inode = node->id;
    return info;
}

Status FakeFileSystem::ListFolder(const std::string& folder,
                                  const std::function<void(const std::string& name)>& visit) {
    if (folder == stopAt_) stopSource_.request_stop();
    const Node* node = Find(folder);
    if (node == nullptr || !node->folder) return Status::Fail(Failure::CannotOpen, "no such folder");
    const std::vector<std::string> names = node->names;  // visit may add nodes
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (node->unreadable && i >= node->readableEntries) {
            return Status::Fail(Failure::CannotOpen, "permission denied");
        }
        visit(names[i]);
    }
    if (node->unreadable && names.size() <= node->readableEntries) {
        return Status::Fail(Failure::CannotOpen, "permission denied");
    }
    return Status::Ok();
}

Status FakeFileSystem::MakeFolder(const std::string& path, bool* alreadyExists) {
    creates.push_back(path);
    if (path == stopAt_) stopSource_.request_stop();
    *alreadyExists = Find(path) != nullptr;
    if (*alreadyExists) return Status::Fail(Failure::CannotCreateFolder, "exists");
    const std::string resolved = Resolve(path);
    const std::string parent = ParentOf(resolved);
    if (!IsFolder(parent)) return Status::Fail(Failure::CannotCreateFolder, "no parent");
    if (uncreatable_.count(resolved) != 0) return Status::Fail(Failure::CannotCreateFolder, "read-only");
    Add(resolved, true);
    return Status::Ok();
}

}  // namespace zentavo::test
