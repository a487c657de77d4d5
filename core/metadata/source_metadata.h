// What a source carries that its copies may take along: read once with the source's header.
#pragma once

#include <cstdint>
#include <vector>

#include "metadata/exif_rights.h"
#include "metadata/iptc_rights.h"
#include "metadata/xmp_rights.h"

namespace zentavo {

struct SourceMetadata {
    std::vector<std::uint8_t> icc;  // the ICC profile, empty when there is none
    ExifRights exif;
    IptcRights iptc;
    XmpRights xmp;
};

}  // namespace zentavo
