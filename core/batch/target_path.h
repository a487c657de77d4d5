// Where the copy of each source goes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/status.h"

namespace zentavo {

// Base folder of a drop: the first dropped path up to, not including, its last separator; the
// whole path when it holds none. A root is its own base folder, without a trailing separator:
// dropping "/" gives "", "D:\" gives "D:", "\\nas\photos" and "\\nas\photos\" give
// "\\nas\photos".
std::string BaseFolderOf(const std::string& firstDropped);

// How many leading bytes of the paths found through `dropped` the output root replaces.
//
// The mapping rule for every drop, used alike for images and folders: an item at or below the
// base folder (its path starts with base + a separator) keeps its place relative to the base
// folder; any other item (a drop gathered from several folders) is placed relative to its own
// parent folder, so it lands directly in the output root the way items of the first folder do.
// Everything found inside a dropped folder uses that folder's number, so its images land in its
// counterpart.
std::size_t ReplacedPrefixLength(const std::string& dropped, const std::string& baseFolder);

// One entry of the image or folder list of a drop with where it goes: the output root replaces
// the first `prefix` bytes of `path` (ReplacedPrefixLength of the dropped item it came from).
struct MappedPath {
    std::string path;
    std::size_t prefix = 0;
};

// Target of `entry` below `outputRoot`: the output root followed by the path minus its prefix.
// Refused with OutsideOutputRoot when the part after the output root holds a ".." component (it
// could point anywhere), and with TargetIsSource when it would equal the source path.
Status TargetOf(const std::string& outputRoot, const MappedPath& entry, std::string* target);

}  // namespace zentavo
