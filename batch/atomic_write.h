// Writing a file so that it is either complete or absent.
#pragma once

#include <cstddef>
#include <string>

#include <sys/stat.h>

#include "status.h"

namespace zentavo {

class FileSystem;

// Writes `size` bytes to a hidden temporary file in the folder of `target`, tries to give it the
// usual permissions for a new file (0666 less the umask) through `fs` (null: the real disk), and
// renames it onto `target`, replacing any file there. The mode is best effort: a file system that
// cannot store it (FAT, exFAT, FUSE) still gets the complete, dated copy. Any other failure
// (missing folder, no space, no rights) removes the temporary file and returns CannotWrite. When `source` (the stat of the file this is a copy of) is given, the
// temporary file gets its access and modification times before the rename, so the file at
// `target` never shows another date; and when `target` already names that very file (same
// device and inode, e.g. through a symlinked folder), fails with TargetIsSource and leaves it
// alone. Creates no folder. Thread-safe.
Status WriteFileReplacing(const std::string& target, const unsigned char* data, std::size_t size,
                          const struct stat* source = nullptr, FileSystem* fs = nullptr);

// The process's file mode creation mask, read once.
mode_t ProcessUmask();

}  // namespace zentavo
