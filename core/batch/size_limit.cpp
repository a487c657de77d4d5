/*
 * Fits an encoded copy under a byte limit by trying qualities through the caller's `encode`
 * callback. One encode at `maxQuality` settles most cases. Otherwise a binary search over
 * qualities keeps the largest fitting trial in `best` and swaps it into `out` only at the end.
 */
#include "batch/size_limit.h"

#include <algorithm>
#include <string>
#include <utility>

namespace zentavo {

Status EncodeWithinLimit(const EncodeAtQuality& encode, int maxQuality, std::size_t limitBytes,
                         std::vector<std::uint8_t>* out, int* quality) {
    out->clear();
    Status status = encode(maxQuality, out);
    // An encode failure or a fit at the first try returns at once, without searching. `*quality`
    // is set even on failure.
    if (!status.ok() || out->size() <= limitBytes) {
        if (quality != nullptr) *quality = maxQuality;
        if (!status.ok()) out->clear();
        return status;
    }
    // Invariant: `high` does not fit; `best` holds the highest fitting encode found so far.
    std::vector<std::uint8_t> best, trial;
    // For example, `maxQuality` 90 gives low 25 and high 90, and the first trial is 57. When
    // `maxQuality` is below 25, low equals high, no trial runs, and the copy is refused.
    int low = std::min(kLowestLimitQuality, maxQuality), high = maxQuality, bestQuality = 0;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        status = encode(middle, &trial);
        if (!status.ok()) {
            out->clear();
            return status;
        }
        if (trial.size() <= limitBytes) {
            best.swap(trial);
            bestQuality = middle;
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // `bestQuality` stays 0 only when no trial fitted, so it serves as the "nothing fitted" mark.
    if (bestQuality == 0) {
        out->clear();
        return Status::Fail(Failure::CannotFit, std::to_string(limitBytes / 1024) + " KB");
    }
    *out = std::move(best);
    if (quality != nullptr) *quality = bestQuality;
    return Status::Ok();
}

}  // namespace zentavo
