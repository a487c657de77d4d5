// The reduced size of a picture.
#pragma once

namespace zentavo {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Size of the copy of a width x height picture for the maximum side `maxSide` (>= 1).
// When either side exceeds maxSide, the factor maxSide / longer side is formed in double and each
// side is multiplied by it and truncated toward zero (so 3872x2592 at 1000 gives 999x669); a side
// that would come out 0 becomes 1. Otherwise the size is unchanged: pictures are never enlarged.
PixelSize ReducedSize(int width, int height, int maxSide);

}  // namespace zentavo
