#include "batch/mirror.h"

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

void CreateMirrorFolders(const std::string& outputRoot, const std::vector<MappedPath>& folders,
                         FileSystem& fs, std::vector<BatchFailure>* failures, std::stop_token stop) {
    for (const MappedPath& folder : folders) {
        if (stop.stop_requested()) return;
        std::string target;
        const Status mapped = TargetOf(outputRoot, folder, &target);
        if (!mapped.ok()) {
            // The refused target is in the detail.
            failures->push_back({FailureKind::TargetFolderNotCreated, folder.path, mapped});
            continue;
        }
        bool existed = false;
        const Status made = CreateFolderPath(target, fs, &existed);
        if (!made.ok()) failures->push_back({FailureKind::TargetFolderNotCreated, target, made});
        // A run killed while writing here left its temporary files behind (a new folder has none).
        if (made.ok() && existed) fs.RemoveLeftTemporaries(target);
    }
}

}  // namespace zentavo
