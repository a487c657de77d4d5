#include "batch/scan.h"

#include <algorithm>
#include <set>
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
    std::string root;                 // the dropped folder with its links resolved
    bool rootKnown = false;           // false when it could not be resolved: no link is followed
    std::set<FileId> walked;          // every folder of the dropped one walked so far, itself included
    std::vector<std::string> links;   // links to folders met on the way, for after the walk
};

void Report(Walk& walk, const std::string& path, const Status& status) {
    if (walk.unreadable != nullptr) walk.unreadable->push_back({FailureKind::SourceFolderNotRead, path, status});
}

void Report(Walk& walk, const std::string& path, const std::string& reason) {
    Report(walk, path, Status::Fail(Failure::CannotOpen, reason));
}

bool Contains(const std::vector<FileId>& ids, const FileId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void WalkFolder(const std::string& folder, Walk& walk);

// Lists `path` (a folder with id `id`) and walks it, unless it was walked already or is an
// output folder of this run.
void Enter(const std::string& path, const FileId& id, Walk& walk) {
    // A folder reached twice (a link back up, two links to one folder) would be copied twice or
    // without end; an output folder of this very run would be converted again, one level deeper
    // on every run.
    if (walk.walked.count(id) != 0 || Contains(walk.skip, id)) return;
    walk.walked.insert(id);
    walk.folders.Append(path);
    WalkFolder(path, walk);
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
        // A link to a folder waits until the folders themselves are walked: a folder is then
        // copied where it really is, and the link is followed only to what was not reached.
        if (walk.fs.StatNoFollow(path).kind == FileKind::Link) {
            walk.links.push_back(path);
            return;
        }
        Enter(path, info.id, walk);
    });
    if (!listed.ok()) Report(walk, folder, listed);
}

// The links to folders met by the walk, in the order met (and those met through them): one
// whose target lies inside the dropped folder is followed when that folder was not walked yet;
// any other is reported with its target and not followed, so nothing outside the drop is walked.
void FollowLinks(Walk& walk) {
    for (std::size_t i = 0; i < walk.links.size() && !walk.stop.stop_requested(); ++i) {
        const std::string path = walk.links[i];
        std::string real;
        const Status resolved = walk.fs.RealPath(path, &real);
        if (!resolved.ok()) {
            Report(walk, path, resolved);
            continue;
        }
        if (!walk.rootKnown || !IsAtOrBelow(real, walk.root)) {
            Report(walk, path, Status::Fail(Failure::LinkNotFollowed, real));
            continue;
        }
        const FileStamp info = walk.fs.Stat(path);
        if (info.isFolder()) Enter(path, info.id, walk);
    }
}

}  // namespace

bool IsDirectory(const std::string& path, FileSystem& fs) { return fs.Stat(path).isFolder(); }

void CollectSources(const std::string& folder, PathList& images, PathList& folders, FileSystem& fs,
                    std::vector<BatchFailure>* unreadable, std::stop_token stop,
                    const std::vector<FileId>& skip) {
    Walk walk{images, folders, fs, unreadable, std::move(stop), skip, {}, false, {}, {}};
    const FileStamp root = fs.Stat(folder);
    if (root.isFolder()) walk.walked.insert(root.id);
    // The dropped folder is followed when it is a link itself: the user chose it.
    walk.rootKnown = fs.RealPath(folder, &walk.root).ok();
    WalkFolder(folder, walk);
    FollowLinks(walk);
}

}  // namespace zentavo
