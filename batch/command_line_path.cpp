#include "command_line_path.h"

#include <unistd.h>

#include <cerrno>

namespace zentavo {

std::string PathAsDropped(std::string path, const std::string& cwd) {
    if (path.empty() || path[0] != '/') path = (cwd == "/" ? "" : cwd) + "/" + path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::vector<std::string> PathsAsDropped(const std::vector<std::string>& paths, const std::string& cwd) {
    std::vector<std::string> dropped;
    dropped.reserve(paths.size());
    for (const std::string& path : paths) dropped.push_back(PathAsDropped(path, cwd));
    return dropped;
}

Status CurrentFolder(std::string* cwd) {
    std::string buffer(4096, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return Status::Fail(Failure::CannotOpen, ErrnoText(errno));
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    *cwd = buffer;
    return Status::Ok();
}

}  // namespace zentavo
