// Paths named on a command line, made to look like the paths of a drop.
#pragma once

#include <string>
#include <vector>

#include "status.h"

namespace zentavo {

// `path` as a drop would deliver it: a relative path becomes `cwd` + separator + path, and
// trailing separators are removed (a root such as "/" or "D:\" stays as it is). Nothing else is
// normalised (no "." or ".." resolved, no doubled separator inside merged), except that on
// Windows "/" becomes "\", "\x" is taken on the drive of `cwd`, and "D:x" in `cwd` when that is
// on D: (at the root of D: otherwise). `cwd` is an absolute folder.
std::string PathAsDropped(std::string path, const std::string& cwd);

// Every path of `paths` through PathAsDropped, in the same order.
std::vector<std::string> PathsAsDropped(const std::vector<std::string>& paths, const std::string& cwd);

// The current folder in `*cwd` (SystemFileSystem().CurrentFolder); fails (CannotOpen, with the
// system's reason) when it cannot be read, e.g. after it was removed.
Status CurrentFolder(std::string* cwd);

}  // namespace zentavo
