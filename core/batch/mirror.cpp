#include "batch/mirror.h"

#include <set>
#include <utility>

#include "platform/path_syntax.h"

namespace zentavo {

Status CreateFolderPath(std::string path, FileSystem& fs, bool* existed) {
    bool ignored = false;
    bool& found = existed != nullptr ? *existed : ignored;
    found = true;
    if (IsPathRoot(path)) return Status::Ok();  // the top of every tree exists
    if (IsPathSeparator(path.back())) path.pop_back();
    if (IsPathRoot(path) || fs.Stat(path).isFolder()) return Status::Ok();
    found = false;
    bool exists = false;
    Status made = fs.MakeFolder(path, &exists);
    if (made.ok()) return made;
    if (!exists) {
        // Most likely a parent is missing: make the parents first, then try once more.
        const std::size_t slash = LastPathSeparator(path);
        const Status parent = CreateFolderPath(slash == std::string::npos ? "" : path.substr(0, slash), fs);
        if (!parent.ok()) return parent;
        made = fs.MakeFolder(path, &exists);
        if (made.ok()) return made;
    }
    // Another writer may have made it meanwhile; only a folder of that name will do.
    found = true;
    if (fs.Stat(path).isFolder()) return Status::Ok();
    return made;
}

OutputLinks::OutputLinks(std::string outputRoot, FileSystem& fs) : root_(std::move(outputRoot)), fs_(fs) {}

const std::string& OutputLinks::LinkOutside(const std::string& folder) {
    static const std::string kNone;
    if (folder.size() <= root_.size()) return kNone;  // the root itself: followed
    if (const auto it = seen_.find(folder); it != seen_.end()) return it->second;
    // A link further up decides for everything below it.
    const std::size_t slash = LastPathSeparator(folder);
    std::string link = slash == std::string::npos ? std::string() : LinkOutside(folder.substr(0, slash));
    if (link.empty() && fs_.StatNoFollow(folder).kind == FileKind::Link) {
        if (!resolved_) {
            resolved_ = true;
            rootKnown_ = fs_.RealPath(root_, &realRoot_).ok();
        }
        std::string real;
        // A link whose target is missing cannot be written through: nothing can be made in it.
        if (fs_.RealPath(folder, &real).ok() && (!rootKnown_ || !IsAtOrBelow(real, realRoot_))) {
            link = folder;
            targets_.emplace(folder, std::move(real));
        }
    }
    return seen_.emplace(folder, std::move(link)).first->second;
}

const std::string& OutputLinks::ResolvedTarget(const std::string& link) const { return targets_.at(link); }

void CreateMirrorFolders(const std::string& outputRoot, const std::vector<MappedPath>& folders,
                         FileSystem& fs, std::vector<BatchFailure>* failures, std::stop_token stop,
                         OutputLinks* links) {
    std::set<std::string> reported;  // links outside the root, each said once
    for (const MappedPath& folder : folders) {
        if (stop.stop_requested()) return;
        std::string target;
        const Status mapped = TargetOf(outputRoot, folder, &target);
        if (!mapped.ok()) {
            // The refused target is in the detail.
            failures->push_back({FailureKind::TargetFolderNotCreated, folder.path, mapped});
            continue;
        }
        if (links != nullptr) {
            const std::string& link = links->LinkOutside(target);
            if (!link.empty()) {
                if (reported.insert(link).second) {
                    failures->push_back({FailureKind::TargetFolderNotCreated, link,
                                         Status::Fail(Failure::LinkOutsideOutput, links->ResolvedTarget(link))});
                }
                continue;
            }
        }
        bool existed = false;
        const Status made = CreateFolderPath(target, fs, &existed);
        if (!made.ok()) failures->push_back({FailureKind::TargetFolderNotCreated, target, made});
        // A run killed while writing here left its temporary files behind (a new folder has none).
        if (made.ok() && existed) fs.RemoveLeftTemporaries(target);
    }
}

}  // namespace zentavo
