#include "batch/scan.h"

#include <algorithm>
#include <utility>

#include "jpeg/jpeg_name.h"
#include "platform/path_syntax.h"

namespace zentavo {

namespace {

struct Walk {
    PathList& images;
    PathList& folders;
    FileSystem& fs;
    std::vector<BatchFailure>* unreadable;
    std::stop_token stop;
    const std::vector<FileId>& skip;
    std::vector<FileId> ancestors;  // the folders from the dropped one down to the current one
};

void Report(Walk& walk, const std::string& path, const std::string& reason) {
    if (walk.unreadable != nullptr) {
        walk.unreadable->push_back({FailureKind::SourceFolderNotRead, path, Status::Fail(Failure::CannotOpen, reason)});
    }
}

bool Contains(const std::vector<FileId>& ids, const FileId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void WalkFolder(const std::string& folder, Walk& walk) {
    bool entered = true;  // false once the folder's entries turn out to be out of reach
    const Status listed = walk.fs.ListFolder(folder, [&](const std::string& name) {
        if (walk.stop.stop_requested() || !entered) return;
        const std::string path = JoinPath(folder, name);
        const FileStamp info = walk.fs.Stat(path);
        if (!info.exists() && info.denied) {
            // Listed but not entered: every entry is out of reach, so say it once for the folder.
            entered = false;
            Report(walk, folder, info.error);
            return;
        }
        if (!info.isFolder()) {
            if (IsJpegName(path)) {
                walk.images.Append(path);  // a photo out of reach fails with its own reason
            } else if (!info.exists() && !info.error.empty()) {
                Report(walk, path, info.error);  // may be a folder, with photos below it
            }
            return;
        }
        const FileId id = info.id;
        // A link back to a folder we are inside would make the walk endless; an output folder of
        // this very run would be converted again, one level deeper on every run.
        if (Contains(walk.ancestors, id) || Contains(walk.skip, id)) return;
        walk.folders.Append(path);
        walk.ancestors.push_back(id);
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
                    std::vector<BatchFailure>* unreadable, std::stop_token stop,
                    const std::vector<FileId>& skip) {
    Walk walk{images, folders, fs, unreadable, std::move(stop), skip, {}};
    const FileStamp root = fs.Stat(folder);
    if (root.isFolder()) walk.ancestors.push_back(root.id);
    WalkFolder(folder, walk);
}

}  // namespace zentavo
