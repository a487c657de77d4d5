#include "platform/path_syntax.h"

namespace zentavo {

#ifdef _WIN32

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The end of the component starting at `from`, with the separator after it when there is one.
std::size_t PastComponent(std::string_view path, std::size_t from) {
    while (from < path.size() && !IsPathSeparator(path[from])) ++from;
    return from < path.size() ? from + 1 : from;
}

// "\\server\share\" (after `from` bytes of prefix): both components, the separators included.
std::size_t ShareRootLength(std::string_view path, std::size_t from) {
    return PastComponent(path, PastComponent(path, from));
}

// "D:" or "D:\" starting at `from`; 0 when there is none.
std::size_t DriveRootLength(std::string_view path, std::size_t from) {
    if (path.size() < from + 2 || !IsDriveLetter(path[from]) || path[from + 1] != ':') return 0;
    return path.size() > from + 2 && IsPathSeparator(path[from + 2]) ? 3 : 2;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

std::size_t PathRootLength(std::string_view path) {
    // The long forms are taken as they are: the system reads them without any change.
    if (path.starts_with("\\\\?\\")) {
        if (path.size() >= 8 && (path.substr(4, 4) == "UNC\\")) return ShareRootLength(path, 8);
        if (const std::size_t drive = DriveRootLength(path, 4); drive != 0) return 4 + drive;
        return PastComponent(path, 4);
    }
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]))
        return ShareRootLength(path, 2);
    if (const std::size_t drive = DriveRootLength(path, 0); drive != 0) return drive;
    return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

bool IsAbsolutePath(std::string_view path) {
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) return true;
    return DriveRootLength(path, 0) == 3;
}

#else

bool IsPathSeparator(char c) { return c == '/'; }

std::size_t PathRootLength(std::string_view path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

#endif

std::size_t LastPathSeparator(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsPathSeparator(path[i - 1])) return i - 1;
    return std::string_view::npos;
}

bool IsPathRoot(std::string_view path) { return PathRootLength(path) == path.size(); }

bool IsAtOrBelow(std::string_view path, std::string_view folder) {
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || IsPathRoot(folder) || IsPathSeparator(path[folder.size()]);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string joined;
    joined.reserve(folder.size() + 1 + name.size());
    joined.append(folder);
    joined.push_back(kPathSeparator);
    joined.append(name);
    return joined;
}

}  // namespace zentavo
