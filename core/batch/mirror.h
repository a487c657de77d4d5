// Creating the folder tree of the output.
#pragma once

#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "batch/batch_failure.h"
#include "platform/file_system.h"
#include "batch/target_path.h"

namespace zentavo {

// Makes sure the folder `path` exists, creating missing parents from the top down. "" and a root
// ("/", "D:\") are never looked up or created; one trailing separator is ignored. An existing
// folder is fine. Fails with CannotCreateFolder when the folder does not exist afterwards (e.g. a
// file has its name). When `existed` is given, it tells whether the folder was there already (or
// was made meanwhile by another writer) rather than made by this call.
Status CreateFolderPath(std::string path, FileSystem& fs, bool* existed = nullptr);

// The links of one output tree. The output root itself may be a link (a studio may keep its
// copies on another disk) and is followed; but nothing is ever written through a folder below it
// that is a link to a folder outside the root, neither a folder nor a copy: a copy there would
// replace whatever lies there, an original too. Links that stay inside the root are followed.
// Called by one thread only, like FileSystem::ListFolder.
class OutputLinks {
public:
    // `outputRoot` exists (it is resolved when first needed).
    OutputLinks(std::string outputRoot, FileSystem& fs);

    // The link on the way from the output root down to `folder` (the root or a folder below it,
    // as TargetOf gives it; `folder` itself included) that leads outside the root, or "" when none
    // does. A folder that does not exist (yet) leads nowhere; a link that cannot be resolved (its
    // target is missing) cannot be written through either. Each folder is looked at once.
    const std::string& LinkOutside(const std::string& folder);

    // The resolved target of `link`, one that LinkOutside returned.
    const std::string& ResolvedTarget(const std::string& link) const;

private:
    std::string root_;
    FileSystem& fs_;
    bool resolved_ = false;      // realRoot_ was asked for
    bool rootKnown_ = false;     // ... and found; when not, every link below counts as leading outside
    std::string realRoot_;
    std::map<std::string, std::string> seen_;     // folder -> its link outside, or ""
    std::map<std::string, std::string> targets_;  // link outside -> its resolved target
};

// Creates the counterpart below `outputRoot` of every folder in `folders`, in list order (see
// TargetOf). A folder whose target is refused goes to `failures` under its own path, one that
// cannot be created under its target path, both as TargetFolderNotCreated; the rest are still
// created. Temporary files a killed earlier run left in a counterpart are removed
// (FileSystem::RemoveLeftTemporaries). When `links` is given, no folder is made or cleaned up
// whose way from the root passes a link outside the root (OutputLinks): that link goes to
// `failures` once, as TargetFolderNotCreated with LinkOutsideOutput and its target. Once `stop`
// is requested, no further folder is created.
void CreateMirrorFolders(const std::string& outputRoot, const std::vector<MappedPath>& folders,
                         FileSystem& fs, std::vector<BatchFailure>* failures, std::stop_token stop = {},
                         OutputLinks* links = nullptr);

}  // namespace zentavo
