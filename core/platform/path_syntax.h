// The syntax of paths on this platform, in one place: separator, root, absolute or not, parent,
// join. Pure text rules: nothing here looks at the disk.
//
// POSIX: "/" separates, "/" is the root. Windows: "\" separates and "/" is accepted as well on
// input; roots are drive roots ("D:\"), shares ("\\nas\photos\") and their long forms
// ("\\?\D:\", "\\?\UNC\nas\photos\"); "D:" and "\" alone are roots too, but not absolute.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zentavo {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Whether `c` separates path components.
bool IsPathSeparator(char c);

// How many leading bytes of `path` are its root, the separator after it included when present:
// POSIX "/x" 1, "x" 0; Windows "D:\x" 3, "D:x" 2, "\x" 1, "\\nas\photos\x" 13, "x" 0.
std::size_t PathRootLength(std::string_view path);

// Whether `path` names the same place whatever the current folder is.
bool IsAbsolutePath(std::string_view path);

// Position of the last separator of `path` (the root's own included), or npos when it has none.
std::size_t LastPathSeparator(std::string_view path);

// Whether `path` is nothing but a root (or empty): the top of a tree, which always exists.
bool IsPathRoot(std::string_view path);

// Whether `path` is `folder` itself or lies below it, compared byte for byte (both resolved the
// same way, e.g. by FileSystem::RealPath).
bool IsAtOrBelow(std::string_view path, std::string_view folder);

// `folder` + separator + `name`, byte for byte, even when `folder` ends in a separator.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace zentavo
