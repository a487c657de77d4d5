// Creating the folder tree of the output.
#pragma once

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

// Creates the counterpart below `outputRoot` of every folder in `folders`, in list order (see
// TargetOf). A folder whose target is refused goes to `failures` under its own path, one that
// cannot be created under its target path, both as TargetFolderNotCreated; the rest are still
// created. Temporary files a killed earlier run left in a counterpart are removed
// (FileSystem::RemoveLeftTemporaries). Once `stop` is requested, no further folder is created.
void CreateMirrorFolders(const std::string& outputRoot, const std::vector<MappedPath>& folders,
                         FileSystem& fs, std::vector<BatchFailure>* failures, std::stop_token stop = {});

}  // namespace zentavo
