// What one batch could not produce: an image, a source folder or a target folder, with why.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/status.h"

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

// How many of `failures` are of `kind`; front ends count per kind with it.
inline std::size_t CountOf(const std::vector<BatchFailure>& failures, FailureKind kind) {
    return static_cast<std::size_t>(
        std::count_if(failures.begin(), failures.end(), [kind](const BatchFailure& f) { return f.kind == kind; }));
}

}  // namespace zentavo
