#include "batch/command_line_path.h"

#include <string_view>

#include "platform/file_system.h"
#include "platform/path_syntax.h"

namespace zentavo {

namespace {

// `path` (relative) below the folder `cwd`.
std::string Below(const std::string& cwd, const std::string& path) {
    return !cwd.empty() && IsPathSeparator(cwd.back()) ? cwd + path : JoinPath(cwd, path);
}

#ifdef _WIN32
// The forms that are neither absolute nor plainly relative: "\x" on the current drive, and
// "D:x" in the current folder of drive D:, which is known only for the current drive (any other
// is taken at its root).
std::string Anchored(const std::string& path, const std::string& cwd) {
    std::string root = cwd.substr(0, PathRootLength(cwd));
    if (!root.empty() && IsPathSeparator(root.back())) root.pop_back();
    if (!path.empty() && IsPathSeparator(path[0])) return root + path;
    if (path.size() >= 2 && path[1] == ':') {
        const bool sameDrive = root.size() == 2 && (root[0] | 0x20) == (path[0] | 0x20);
        return sameDrive ? Below(cwd, path.substr(2)) : path.substr(0, 2) + kPathSeparator + path.substr(2);
    }
    return Below(cwd, path);
}
#endif

// The root as it is, then the segments: "." dropped, each ".." removing the segment before it
// (at the root it stays the root), repeated separators folded, no trailing one.
std::string LexicallyNormal(const std::string& path) {
    const std::size_t rootLength = PathRootLength(path);
    std::vector<std::string_view> segments;
    const std::string_view whole(path);
    std::size_t start = rootLength;
    while (start < whole.size()) {
        std::size_t end = start;
        while (end < whole.size() && !IsPathSeparator(whole[end])) ++end;
        const std::string_view segment = whole.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string normal = path.substr(0, rootLength);
    for (const std::string_view segment : segments) {
        if (!normal.empty() && !IsPathSeparator(normal.back())) normal += kPathSeparator;
        normal += segment;
    }
    return normal;
}

}  // namespace

std::string PathAsDropped(std::string path, const std::string& cwd) {
#ifdef _WIN32
    // Either slash may be typed; inside, "\" alone separates.
    for (char& c : path)
        if (c == '/') c = kPathSeparator;
    if (!IsAbsolutePath(path)) path = Anchored(path, cwd);
#else
    if (!IsAbsolutePath(path)) path = Below(cwd, path);
#endif
    return LexicallyNormal(path);
}

std::vector<std::string> PathsAsDropped(const std::vector<std::string>& paths, const std::string& cwd) {
    std::vector<std::string> dropped;
    dropped.reserve(paths.size());
    for (const std::string& path : paths) dropped.push_back(PathAsDropped(path, cwd));
    return dropped;
}

bool NeedsCurrentFolder(const std::string& path) { return !IsAbsolutePath(path); }

Status TypedPathsAsDropped(const std::vector<std::string>& typed, std::vector<std::string>* dropped,
                           std::string* needing) {
    dropped->clear();
    std::string cwd;
    for (const std::string& path : typed) {
        if (!NeedsCurrentFolder(path)) continue;
        if (const Status status = CurrentFolder(&cwd); !status.ok()) {
            *needing = path;
            return status;
        }
        break;
    }
    *dropped = PathsAsDropped(typed, cwd);
    return Status::Ok();
}

bool NamesNothing(const std::string& path) { return SystemFileSystem().Stat(path).kind == FileKind::Missing; }

Status CurrentFolder(std::string* cwd) { return SystemFileSystem().CurrentFolder(cwd); }

}  // namespace zentavo
