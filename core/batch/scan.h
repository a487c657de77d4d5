// Walking the dropped folders: which images to convert and which folders to mirror.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "batch/batch_failure.h"
#include "platform/file_system.h"
#include "batch/path_list.h"

namespace zentavo {

// True when `path` names a folder (links followed); false when it is anything else or cannot be
// looked up.
bool IsDirectory(const std::string& path, FileSystem& fs);

// Walks everything below `folder` depth first, pre-order, in the platform's entry order (nothing
// sorted). Appends every subfolder to `folders` before the folders inside it, and every file that
// passes IsJpegName to `images`. The caller has appended `folder` itself. Paths are JoinPath(folder,
// name), byte for byte, even when `folder` already ends in a separator. Links to files are
// followed, and so is `folder` itself. A link to a folder is taken up after the folders
// themselves: it is followed only when its target lies inside `folder` (links resolved on both
// sides) and was not walked yet; any other one is added to `unreadable` once, as
// SourceFolderNotRead with LinkNotFollowed and its resolved target, and nothing outside `folder`
// is walked. No folder is walked twice (by FileId), nor any folder in `skip` (the output folders
// of the run). A folder that
// cannot be read is added to `unreadable` (when given) as SourceFolderNotRead and the walk goes
// on with its siblings: one that cannot be listed, one whose entries cannot be looked at (listed
// but not entered), and an entry that cannot be looked at for another reason (a path too long
// for the system) unless it passes IsJpegName (then it is listed and fails as an image). Once
// `stop` is requested, no further entry is listed or entered.
void CollectSources(const std::string& folder, PathList& images, PathList& folders, FileSystem& fs,
                    std::vector<BatchFailure>* unreadable = nullptr, std::stop_token stop = {},
                    const std::vector<FileId>& skip = {});

}  // namespace zentavo
