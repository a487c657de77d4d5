// Paths named on a command line, made to look like the paths of a drop.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace zentavo {

// `path` as a drop would deliver it: absolute and lexically normal. A relative path is taken
// below `cwd`; then "." segments are dropped, each ".." removes the segment before it (at the
// root it stays the root), repeated separators are folded and a trailing one removed (a root such
// as "/" or "D:\" stays as it is). Symbolic links are left alone, so "link/.." is the folder
// holding the link. On Windows "/" becomes "\", "\x" is taken on the drive of `cwd`, and "D:x"
// in `cwd` when that is on D: (at the root of D: otherwise). `cwd` is an absolute folder.
std::string PathAsDropped(std::string path, const std::string& cwd);

// Every path of `paths` through PathAsDropped, in the same order.
std::vector<std::string> PathsAsDropped(const std::vector<std::string>& paths, const std::string& cwd);

// True when nothing is at `path` (nor at a folder on its way); any other failure of the lookup
// (no permission, ...) is left to the batch, which reports it with its reason.
bool NamesNothing(const std::string& path);

// The current folder in `*cwd` (SystemFileSystem().CurrentFolder); fails (CannotOpen, with the
// system's reason) when it cannot be read, e.g. after it was removed.
Status CurrentFolder(std::string* cwd);

}  // namespace zentavo
