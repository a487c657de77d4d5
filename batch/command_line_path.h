// Paths named on a command line, made to look like the paths of a drop.
#pragma once

#include <string>
#include <vector>

#include "status.h"

namespace zentavo {

// `path` as a drop would deliver it: a relative path becomes `cwd` + "/" + path, and trailing
// "/" are removed ("/" stays "/"). Nothing else is normalised (no "." or ".." resolved, no
// doubled "/" inside merged). `cwd` is an absolute folder without trailing "/" (or "/").
std::string PathAsDropped(std::string path, const std::string& cwd);

// Every path of `paths` through PathAsDropped, in the same order.
std::vector<std::string> PathsAsDropped(const std::vector<std::string>& paths, const std::string& cwd);

// The current folder in `*cwd`; fails (CannotOpen, with the errno text) when it cannot be read,
// e.g. after it was removed.
Status CurrentFolder(std::string* cwd);

}  // namespace zentavo
