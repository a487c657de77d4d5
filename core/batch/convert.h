// One photograph in, one reduced JPEG copy out.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "jpeg/copy_settings.h"
#include "mark/mark.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace zentavo {

class MemoryBudget;

struct ConvertOptions {
    // What decides each copy's bytes; its maxSide is replaced by the one each call names.
    CopySettings copy;
    bool force = false;  // make the copy again even when the one at the target is up to date
    // When set, each photo reserves its memory from this budget before it is decoded and gives it
    // back when its copy is written (see MemoryBudget); null decodes at once. A photo that needs
    // more than the budget's limit (1 GiB without a budget) fails as too large.
    MemoryBudget* memory = nullptr;
    // The mark stamped onto each copy after its reduction, also part of its record; null for none.
    std::shared_ptr<const Mark> mark{};
};

// Decodes the JPEG at `source`, reduces it so that neither side exceeds `maxSide` (>= 1; never
// enlarged; see ReducedSize), applies its EXIF orientation, keeps its ICC profile and the
// metadata options.copy asks for (see CopyMetadataFor), and writes the result to `target` with the source's access and modification times
// and a record of what it was made from (see copy_record.h). The target is written to a
// temporary file in the target's folder and renamed into place, so it is either complete or
// absent; an existing target is replaced, unless it is an up-to-date copy of this source at these
// settings (CopyIsUpToDateOnDisk) and options.force is off: then it is left untouched, nothing is
// decoded, and `*upToDate` (when given) is set. Creates no folder. The source is only read. Safe
// to call from several threads. Exceptions (std::bad_alloc above all) pass to the caller, with
// the target still complete or absent: the batch's workers catch them in one place. Every file
// is reached through `fs`.
Status ConvertOneImage(const std::string& source, const std::string& target, int maxSide,
                       const ConvertOptions& options = {}, bool* upToDate = nullptr,
                       FileSystem& fs = SystemFileSystem());

// One copy to make of a source: where it goes and the maximum side it is reduced to (>= 1).
struct CopyTarget {
    std::string path;
    int maxSide = 0;
};

// What became of one copy of ConvertToCopies.
enum class CopyOutcome { Made, UpToDate, Failed };

// Makes every copy in `copies` from one decode of `source`, each as ConvertOneImage would. Copies
// that are up to date are left untouched and counted in `*upToDate` (when given); when all are,
// nothing is decoded. A source that cannot be decoded writes none of them. A copy that cannot be
// written does not keep the others from being written; the first failure is returned, naming its
// size (Status::maxSide) when there are several copies. `*outcomes` (when given) receives what
// became of each copy, in the order of `copies`.
Status ConvertToCopies(const std::string& source, const std::vector<CopyTarget>& copies,
                       const ConvertOptions& options = {}, std::size_t* upToDate = nullptr,
                       FileSystem& fs = SystemFileSystem(), std::vector<CopyOutcome>* outcomes = nullptr);

// The same conversion from bytes to bytes. `out` receives the encoded copy on success and is
// left empty on failure.
Status ConvertJpegBytes(const unsigned char* data, std::size_t size, int maxSide,
                        const ConvertOptions& options, std::vector<unsigned char>* out);

}  // namespace zentavo
