// The EXIF orientation of a photograph, and turning pixels the way it says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/picture.h"

namespace zentavo {

// The orientation (1..8) recorded as tag 0x0112 in IFD0 of an APP1 payload that starts with
// "Exif\0\0" (either TIFF byte order). Any other payload, or malformed or out-of-range data,
// gives 1 (stored as shown). Never reads outside [data, data + size).
int ExifOrientation(const std::uint8_t* data, std::size_t size);

// True when the orientation swaps width and height (5..8).
inline bool OrientationTransposes(int orientation) { return orientation >= 5 && orientation <= 8; }

// The picture as it is to be shown for `orientation`: mirrored, turned or both. Orientation 1 or
// any unknown value returns the picture unchanged.
Picture ApplyOrientation(Picture picture, int orientation);

}  // namespace zentavo
