// Reading the mark of a run: once, before any copy is made.
#pragma once

#include <memory>

#include "mark/mark.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace zentavo {

// Reads the file `settings.file` names through `fs` (a regular file of at most kMaxMarkFileBytes),
// decodes it (DecodeMarkImage) and digests its bytes (SHA-256), giving the run's Mark. Fails with
// CannotOpen (with the system's reason; also for an empty name), NotRegularFile, TooLarge, or as
// DecodeMarkImage fails, and with Unexpected when the size or opacity is out of
// range; `*out` is then null.
Status LoadMark(const MarkSettings& settings, std::shared_ptr<const Mark>* out,
                FileSystem& fs = SystemFileSystem());

}  // namespace zentavo
