// Where the copy of each source goes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "status.h"

namespace zentavo {

// Base folder of a drop: the first dropped path up to, not including, its last "/"; the whole
// path when it holds none. Dropping "/" gives "".
std::string BaseFolderOf(const std::string& firstDropped);

// How many leading bytes of the paths found through `dropped` the output root replaces.
//
// The mapping rule for every drop, used alike for images and folders: an item at or below the
// base folder (its path starts with base + "/") keeps its place relative to the base folder; any
// other item (a drop gathered from several folders) is placed relative to its own parent folder,
// so it lands directly in the output root the way items of the first folder do. Everything found
// inside a dropped folder uses that folder's number, so its images land in its counterpart.
std::size_t ReplacedPrefixLength(const std::string& dropped, const std::string& baseFolder);

// The entries that one dropped item added to the image and folder lists start at these indices.
struct DroppedItem {
    std::size_t firstImage = 0;
    std::size_t firstFolder = 0;
    std::size_t prefix = 0;  // ReplacedPrefixLength of the item
};

// Maps the entries of the two lists of one drop to their targets below the output root.
class TargetMap {
public:
    // `items` in drop order, as the lists were filled.
    TargetMap(std::string outputRoot, std::vector<DroppedItem> items);

    const std::string& outputRoot() const { return root_; }

    // Target of image number `index` of the image list, or of folder number `index` of the
    // folder list: the output root followed by the path minus its replaced prefix. Refused with
    // OutsideOutputRoot when the part after the output root holds a ".." component (it could
    // point anywhere), and with TargetIsSource when it would equal the source path.
    Status ImageTarget(std::size_t index, const std::string& source, std::string* target) const;
    Status FolderTarget(std::size_t index, const std::string& folder, std::string* target) const;

private:
    Status Map(const std::string& source, std::size_t prefix, std::string* target) const;

    std::string root_;
    std::vector<DroppedItem> items_;
};

}  // namespace zentavo
