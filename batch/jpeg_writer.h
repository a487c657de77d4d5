// Encoding the reduced picture as a new JPEG file image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture.h"
#include "status.h"

namespace zentavo {

// Encodes `picture` (1, 3 or 4 components) with libjpeg's default settings at `quality`
// (clamped to 1..100), embedding `icc` when it is not empty and no
// other metadata. Colour is stored as YCbCr, its chroma at full resolution (4:4:4) from quality
// 90 up and halved both ways (4:2:0) below. Four components are written as CMYK with an Adobe
// marker. A non-empty `record` (at most 65533 bytes) is written as a COM segment ahead of every
// other segment but the JFIF or Adobe header. `out` receives the file's bytes, and is left empty
// on failure.
Status EncodeJpeg(const Picture& picture, const std::vector<std::uint8_t>& icc, int quality,
                  std::vector<std::uint8_t>* out, const std::string& record = {});

}  // namespace zentavo
