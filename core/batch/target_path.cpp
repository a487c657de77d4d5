#include "batch/target_path.h"

#include <algorithm>

#include "platform/path_syntax.h"

namespace zentavo {

namespace {

bool HasDotDotComponent(const std::string& relative) {
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !IsPathSeparator(relative[end])) ++end;
        if (relative.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string BaseFolderOf(const std::string& firstDropped) {
    // A root ("D:\", "\\nas\photos", "/") holds its output folder itself, whether or not it
    // was written with its trailing separator; a share root has a separator inside it.
    if (IsPathRoot(firstDropped)) {
        if (!firstDropped.empty() && IsPathSeparator(firstDropped.back()))
            return firstDropped.substr(0, firstDropped.size() - 1);
        return firstDropped;
    }
    const std::size_t slash = LastPathSeparator(firstDropped);
    return slash == std::string::npos ? firstDropped : firstDropped.substr(0, slash);
}

std::size_t ReplacedPrefixLength(const std::string& dropped, const std::string& baseFolder) {
    if (dropped == baseFolder && IsPathRoot(dropped)) return dropped.size();  // a root is its own base folder
    if (dropped.size() > baseFolder.size() && dropped.compare(0, baseFolder.size(), baseFolder) == 0 &&
        IsPathSeparator(dropped[baseFolder.size()])) {
        return baseFolder.size();
    }
    const std::size_t slash = LastPathSeparator(dropped);
    return slash == std::string::npos ? dropped.size() : slash;
}

Status TargetOf(const std::string& outputRoot, const MappedPath& entry, std::string* target) {
    const std::string relative = entry.path.substr(std::min(entry.prefix, entry.path.size()));
    *target = outputRoot + relative;
    if (HasDotDotComponent(relative)) return Status::Fail(Failure::OutsideOutputRoot, *target);
    if (*target == entry.path) return Status::Fail(Failure::TargetIsSource);
    return Status::Ok();
}

}  // namespace zentavo
