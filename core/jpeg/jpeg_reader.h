// Decoding a JPEG straight into its reduced copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file_system.h"
#include "platform/memory_budget.h"
#include "platform/picture.h"
#include "metadata/source_metadata.h"
#include "platform/status.h"

namespace zentavo {

// The reduced pixels of a photograph and what the copy must carry along.
struct ReducedPhoto {
    std::vector<Picture> pictures;  // one per maximum side asked for, in the order asked
    SourceMetadata metadata;        // the source's ICC profile and the rights it names
    int orientation = 1;            // EXIF orientation of the source (1..8)
    int sourceWidth = 0;            // stored size of the source
    int sourceHeight = 0;
    int dctScale = 8;               // libjpeg decoded at dctScale/8 before our averaging
    MemoryReservation memory;       // this photo's share of the batch's memory budget, if any
};

// Decodes the JPEG in [data, data + size) once and reduces it so that neither side exceeds each
// of `maxSides` (each >= 1; see ReducedSize; the oriented size decides, which is the same rule):
// out->pictures[i] is the copy for maxSides[i]. The libjpeg pre-shrink is the one the largest of
// them allows, and every size is averaged from the same decoded rows. With applyOrientation the
// pixels are turned as the EXIF orientation says (as the copy shows them), otherwise they stay
// in the stored orientation. Fails with NotJpeg (no FF D8 FF start), Corrupt (damaged or
// truncated data), UnsupportedColour or TooLarge: the photo's estimated memory
// (EstimateDecodeMemory, known once the header is read) is more than the budget's limit, or 1 GiB
// without a budget ("needs N MB, the limit is M MB: --max-memory"), or libjpeg's dimension limits.
// With a `budget`, the estimate is then reserved from it, waiting as long as it takes, and held in
// out->memory until the caller drops it.
Status DecodeReduced(const unsigned char* data, std::size_t size, const std::vector<int>& maxSides,
                     ReducedPhoto* out, bool applyOrientation = true, MemoryBudget* budget = nullptr);

// The same for one maximum side.
Status DecodeReduced(const unsigned char* data, std::size_t size, int maxSide, ReducedPhoto* out,
                     bool applyOrientation = true, MemoryBudget* budget = nullptr);

// The same, reading the open file `reader` from its current position in small chunks, so the
// compressed file is never held whole either. A read error fails with CannotOpen.
Status DecodeReducedFile(SourceReader& reader, const std::vector<int>& maxSides, ReducedPhoto* out,
                         bool applyOrientation = true, MemoryBudget* budget = nullptr);

}  // namespace zentavo
