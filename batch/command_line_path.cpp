/*
 * Turns paths typed on a command line into absolute paths shaped like those a drop delivers, and
 * reads the current folder that relative paths are resolved against. PathsAsDropped runs each path
 * through PathAsDropped, which joins the path to `cwd`, splits it on '/' and rebuilds it.
 * CurrentFolder supplies the `cwd` both of them expect.
 */
#include "command_line_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zentavo {

std::string PathAsDropped(std::string path, const std::string& cwd) {
    // Example: "a/../b/" with cwd "/home/u" becomes "/home/u/a/../b/", whose segments reduce to
    // home, u, b and rebuild as "/home/u/b".
    if (path.empty() || path[0] != '/') path = cwd + "/" + path;
    std::vector<std::string_view> segments;
    const std::string_view whole(path);
    std::size_t start = 0;
    while (start < whole.size()) {
        std::size_t end = whole.find('/', start);
        if (end == std::string_view::npos) end = whole.size();
        const std::string_view segment = whole.substr(start, end - start);
        if (segment == "..") {
            // A ".." at the root has nothing to pop and is dropped, so "/.." yields "/".
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string normal;
    for (const std::string_view segment : segments) {
        normal += '/';
        normal += segment;
    }
    return normal.empty() ? "/" : normal;
}

std::vector<std::string> PathsAsDropped(const std::vector<std::string>& paths, const std::string& cwd) {
    std::vector<std::string> dropped;
    dropped.reserve(paths.size());
    for (const std::string& path : paths) dropped.push_back(PathAsDropped(path, cwd));
    return dropped;
}

bool NamesNothing(const std::string& path) {
    struct stat info;
    // Only a missing entry counts as nothing; a refused lookup such as EACCES returns false.
    return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

Status CurrentFolder(std::string* cwd) {
    std::string buffer(4096, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
        // A buffer too small for the path (ERANGE) doubles, 4096 to 8192 and so on, until the path
        // fits.
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    *cwd = buffer;
    return Status::Ok();
}

}  // namespace zentavo
