#include "mirror.h"

namespace zentavo {

Status CreateFolderPath(std::string path, FileSystem& fs) {
    if (path.empty() || path == "/") return Status::Ok();  // the top of every tree exists
    if (path.back() == '/') path.pop_back();
    if (fs.Stat(path).isDirectory) return Status::Ok();
    bool exists = false;
    Status made = fs.MakeFolder(path, &exists);
    if (made.ok()) return made;
    if (!exists) {
        // Most likely a parent is missing: make the parents first, then try once more.
        const std::size_t slash = path.rfind('/');
        const Status parent = CreateFolderPath(slash == std::string::npos ? "" : path.substr(0, slash), fs);
        if (!parent.ok()) return parent;
        made = fs.MakeFolder(path, &exists);
        if (made.ok()) return made;
    }
    // Another writer may have made it meanwhile; only a folder of that name will do.
    if (fs.Stat(path).isDirectory) return Status::Ok();
    return made;
}

void CreateMirrorFolders(const TargetMap& map, const PathList& folders, FileSystem& fs,
                         std::vector<BatchFailure>* failures, std::stop_token stop) {
    for (std::size_t i = 0; i < folders.Size() && !stop.stop_requested(); ++i) {
        std::string target;
        const Status mapped = map.FolderTarget(i, folders[i], &target);
        if (!mapped.ok()) {
            // The refused target is in the detail.
            failures->push_back({FailureKind::TargetFolderNotCreated, folders[i], mapped});
            continue;
        }
        const Status made = CreateFolderPath(target, fs);
        if (!made.ok()) failures->push_back({FailureKind::TargetFolderNotCreated, target, made});
    }
}

}  // namespace zentavo
