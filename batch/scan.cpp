/*
 * Walks a dropped folder depth first. It adds JPEG-named files to the image list and each
 * subfolder to the folder list, with a subfolder's contents right after it. One Walk state is
 * shared by every level, and its ancestors stack of file ids refuses any folder already on the
 * current path. Folders that cannot be listed are recorded only when a failure list was given.
 */
#include "scan.h"

#include <algorithm>
#include <utility>

#include "jpeg_name.h"
#include "path_syntax.h"

namespace zentavo {

namespace {

struct Walk {
    PathList& images;
    PathList& folders;
    FileSystem& fs;
    std::vector<BatchFailure>* unreadable;
    std::stop_token stop;
    std::vector<FileId> ancestors;  // the folders from the dropped one down to the current one
};

void WalkFolder(const std::string& folder, Walk& walk) {
    const Status listed = walk.fs.ListFolder(folder, [&](const std::string& name) {
        // After a stop request each remaining entry is skipped, though the listing itself still
        // runs to its end.
        if (walk.stop.stop_requested()) return;
        const std::string path = JoinPath(folder, name);
        const FileStamp info = walk.fs.Stat(path);
        if (!info.isFolder()) {
            if (IsJpegName(path)) walk.images.Append(path);
            return;
        }
        // A link back to a folder we are inside would make the walk endless.
        if (std::find(walk.ancestors.begin(), walk.ancestors.end(), info.id) != walk.ancestors.end()) {
            return;
        }
        walk.folders.Append(path);
        walk.ancestors.push_back(info.id);
        WalkFolder(path, walk);
        walk.ancestors.pop_back();
    });
    if (!listed.ok() && walk.unreadable != nullptr) {
        walk.unreadable->push_back({FailureKind::SourceFolderNotRead, folder, listed});
    }
}

}  // namespace

bool IsDirectory(const std::string& path, FileSystem& fs) { return fs.Stat(path).isFolder(); }

void CollectSources(const std::string& folder, PathList& images, PathList& folders, FileSystem& fs,
                    std::vector<BatchFailure>* unreadable, std::stop_token stop) {
    Walk walk{images, folders, fs, unreadable, std::move(stop), {}};
    const FileStamp root = fs.Stat(folder);
    // The dropped folder's own id goes first, so a link inside it pointing back to it is refused.
    if (root.isFolder()) walk.ancestors.push_back(root.id);
    WalkFolder(folder, walk);
}

}  // namespace zentavo
