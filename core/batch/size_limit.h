// Fitting a copy under a file-size limit by lowering its JPEG quality.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/status.h"

namespace zentavo {

// The lowest quality a size limit may push a copy to. Below about 25, libjpeg's baseline
// quantisation tables reach their ceiling of 255 for more and more coefficients, so the file
// hardly shrinks any further while the picture falls apart into blocks: a copy that does not fit
// by then is better refused than delivered.
constexpr int kLowestLimitQuality = 25;

// Encodes the picture at one quality into `out`; deterministic.
using EncodeAtQuality = std::function<Status(int quality, std::vector<std::uint8_t>* out)>;

// Encodes at the highest quality in [min(kLowestLimitQuality, maxQuality), maxQuality] whose file
// is at most `limitBytes`, searching by encoding only (file size grows with quality, so a binary
// search finds it in at most seven encodes after the first). `*quality` (when given) receives
// the quality used. Fails with Failure::CannotFit, leaving `out` empty, when even the lowest
// quality is too large; an encode failure is returned as it is.
Status EncodeWithinLimit(const EncodeAtQuality& encode, int maxQuality, std::size_t limitBytes,
                         std::vector<std::uint8_t>* out, int* quality = nullptr);

}  // namespace zentavo
