// ICC colour profiles that a copy may need when its source names its colour space without one.
#pragma once

#include <cstdint>
#include <vector>

namespace zentavo {

// An ICC version 2.1 display profile for Adobe RGB (1998)-compatible colour, made from the
// published definition of that space: the primaries (0.64, 0.33), (0.21, 0.71), (0.15, 0.06),
// the D65 white point (0.3127, 0.3290) and one gamma of 563/256 for all three channels. The
// colorants are adapted to the profile connection space's D50 white with the Bradford transform,
// as ICC asks; the media white point is D65. Tags: desc, cprt, wtpt, rXYZ, gXYZ, bXYZ and one
// curve shared by rTRC, gTRC and bTRC. The same bytes on every call.
std::vector<std::uint8_t> AdobeRgbCompatibleProfile();

}  // namespace zentavo
