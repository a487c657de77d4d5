// Encoding the reduced picture as a new JPEG file image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jpeg/copy_settings.h"
#include "platform/picture.h"
#include "metadata/source_metadata.h"
#include "platform/status.h"

namespace zentavo {

// The metadata segments of a copy, ready to write; an empty payload writes no segment.
struct CopyMetadata {
    std::vector<std::uint8_t> icc;   // the ICC profile (split over APP2 segments as needed)
    std::vector<std::uint8_t> exif;  // APP1 payload
    std::vector<std::uint8_t> xmp;   // APP1 payload
    std::vector<std::uint8_t> iptc;  // APP13 payload
};

// What a copy `picture` of a source with `source` metadata carries under `settings`: the ICC
// profile, and with MetadataPolicy::Rights the kept EXIF (the source's ColorSpace among it), XMP
// and IPTC items. A colour source without a profile whose EXIF says Adobe RGB (ExifRights::AdobeRgb)
// gets AdobeRgbCompatibleProfile. When settings.copyright is set and the source has no copyright
// notice in any of the three, the text becomes the notice in each (in IPTC only where its
// character set allows). Never an orientation, whatever the source had.
CopyMetadata CopyMetadataFor(const SourceMetadata& source, const CopySettings& settings, const Picture& picture);

// Encodes `picture` (1, 3 or 4 components) with libjpeg's default settings at `quality`
// (clamped to 1..100), embedding the segments of `metadata` and nothing else. Colour is stored as YCbCr, its chroma at full resolution (4:4:4) from quality
// 90 up and halved both ways (4:2:0) below. Four components are written as CMYK with an Adobe
// marker. A non-empty `record` (at most 65533 bytes) is written as a COM segment ahead of every
// other segment but the JFIF or Adobe header. `out` receives the file's bytes, and is left empty
// on failure.
Status EncodeJpeg(const Picture& picture, const CopyMetadata& metadata, int quality,
                  std::vector<std::uint8_t>* out, const std::string& record = {});

}  // namespace zentavo
