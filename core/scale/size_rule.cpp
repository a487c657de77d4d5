#include "scale/size_rule.h"

#include <algorithm>

namespace zentavo {

PixelSize ReducedSize(int width, int height, int maxSide) {
    if (width <= maxSide && height <= maxSide) return {width, height};
    const int longer = height > width ? height : width;
    // The factor is formed first and then multiplied, in double: N * W / L in integers gives
    // other sizes (3872x2592 at 1000 is 999x669 here, not 1000x669), and copies must keep them.
    const double factor = static_cast<double>(maxSide) / longer;
    const int w = static_cast<int>(factor * width);
    const int h = static_cast<int>(factor * height);
    // A very thin picture would get a side of 0 and be lost; keep at least one pixel.
    return {std::max(w, 1), std::max(h, 1)};
}

}  // namespace zentavo
