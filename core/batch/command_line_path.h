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

// Whether `path` as typed needs the current folder to name a place: a relative path (on Windows
// "\x" and "D:x" too, which are not absolute either).
bool NeedsCurrentFolder(const std::string& path);

// `typed`, the PATHs of a program's arguments, each through PathAsDropped into `*dropped`, in
// the same order. The current folder is read only when a PATH needs it, so a shell whose current
// folder was removed (a card folder deleted, a shoot moved away in the file manager) still runs
// absolute PATHs. When it is needed and cannot be read, fails (CannotOpen, with the system's
// reason) with `*needing` set to the first PATH that needs it, as typed, and `*dropped` empty.
Status TypedPathsAsDropped(const std::vector<std::string>& typed, std::vector<std::string>* dropped,
                           std::string* needing);

// True when nothing is at `path` (nor at a folder on its way); any other failure of the lookup
// (no permission, ...) is left to the batch, which reports it with its reason.
bool NamesNothing(const std::string& path);

// The current folder in `*cwd` (SystemFileSystem().CurrentFolder); fails (CannotOpen, with the
// system's reason) when it cannot be read, e.g. after it was removed.
Status CurrentFolder(std::string* cwd);

}  // namespace zentavo
