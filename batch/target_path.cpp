/*
 * Turns source paths into targets below the output root by cutting a per-item prefix off each path
 * and putting the root in its place. Each list index is traced back to the dropped item that added
 * it through the items' first indices, which must be ascending.
 */
#include "target_path.h"

#include <algorithm>

namespace zentavo {

namespace {

// Components are the pieces between slashes, empty ones included. Only a piece exactly equal to
// ".." counts, so "a/../b" is refused and "a..b" is not.
bool HasDotDotComponent(const std::string& relative) {
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (relative.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// The item that added list entry `index`, given each item's first index in that list.
template <typename FirstOf>
std::size_t PrefixFor(const std::vector<DroppedItem>& items, std::size_t index, FirstOf first) {
    // Items that added nothing share their first index with the next; the last of them owns it.
    auto it = std::upper_bound(items.begin(), items.end(), index,
                               [&](std::size_t i, const DroppedItem& item) { return i < first(item); });
    // upper_bound finds the first item starting after index, and the one before it added the
    // entry. With first indices 0, 0, 3, index 1 uses the second item's prefix, and an index
    // before all items gets 0.
    return it == items.begin() ? 0 : std::prev(it)->prefix;
}

}  // namespace

std::string BaseFolderOf(const std::string& firstDropped) {
    const std::size_t slash = firstDropped.rfind('/');
    return slash == std::string::npos ? firstDropped : firstDropped.substr(0, slash);
}

// Base "/p/a" with dropped "/p/a/b" gives 4, so "/p/a/b/x.jpg" keeps "/b/x.jpg". Dropped "/q/c"
// gives 2 and keeps "/c/...".
std::size_t ReplacedPrefixLength(const std::string& dropped, const std::string& baseFolder) {
    if (dropped.size() > baseFolder.size() && dropped.compare(0, baseFolder.size(), baseFolder) == 0 &&
        dropped[baseFolder.size()] == '/') {
        return baseFolder.size();
    }
    const std::size_t slash = dropped.rfind('/');
    return slash == std::string::npos ? dropped.size() : slash;
}

TargetMap::TargetMap(std::string outputRoot, std::vector<DroppedItem> items)
    : root_(std::move(outputRoot)), items_(std::move(items)) {}

Status TargetMap::ImageTarget(std::size_t index, const std::string& source, std::string* target) const {
    return Map(source, PrefixFor(items_, index, [](const DroppedItem& d) { return d.firstImage; }),
               target);
}

Status TargetMap::FolderTarget(std::size_t index, const std::string& folder, std::string* target) const {
    return Map(folder, PrefixFor(items_, index, [](const DroppedItem& d) { return d.firstFolder; }),
               target);
}

Status TargetMap::Map(const std::string& source, std::size_t prefix, std::string* target) const {
    const std::string relative = source.substr(std::min(prefix, source.size()));
    *target = root_ + relative;
    if (HasDotDotComponent(relative)) return Status::Fail(Failure::OutsideOutputRoot, *target);
    if (*target == source) return Status::Fail(Failure::TargetIsSource);
    return Status::Ok();
}

}  // namespace zentavo
