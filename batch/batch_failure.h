// What one batch could not produce: an image, a source folder or a target folder, with why.
#pragma once

#include <string>

#include "status.h"

namespace zentavo {

// Which step of the batch a failure cost.
enum class FailureKind {
    ImageNotReduced,         // no reduced copy of a source image was written
    SourceFolderNotRead,     // a folder of the drop could not be listed (wholly or in part)
    TargetFolderNotCreated,  // a folder of the output tree could not be created, or was refused
};

// One image or folder that could not be produced, with its kind and reason.
struct BatchFailure {
    FailureKind kind = FailureKind::ImageNotReduced;
    // The source image; the source folder not read; the target folder not created, or the source
    // folder whose target was refused (the refused target is then in the status detail).
    std::string path;
    Status status;
};

}  // namespace zentavo
