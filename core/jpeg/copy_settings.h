// What decides the bytes of a copy, besides its source: the one value the front ends fill in and
// the batch hands through to the encoder and into the copy's record.
#pragma once

#include <cstddef>
#include <string>

namespace zentavo {

// Which of the source's metadata a copy carries.
enum class MetadataPolicy {
    Rights,       // the ICC profile and the photographer's name, copyright and contact (default)
    ProfileOnly,  // the ICC profile alone
};

struct CopySettings {
    // Longer-side limit of this copy (>= 1). The batch sets it per output root from its size text.
    int maxSide = 1000;
    int quality = 75;  // libjpeg quality 1..100; 75 is libjpeg's default
    // When above 0, the copy is at most this many KiB: encoded at the highest quality not above
    // `quality` that fits (see EncodeWithinLimit), or not written at all (Failure::CannotFit).
    int maxKb = 0;
    MetadataPolicy metadata = MetadataPolicy::Rights;
    // UTF-8 copyright notice written into a copy whose source carries none (see CopyMetadataFor);
    // empty for none. At most kMaxCopyrightBytes bytes, no control characters.
    std::string copyright{};
};

// The IPTC limit of a copyright notice, which the other two formats can hold as well.
constexpr std::size_t kMaxCopyrightBytes = 128;

// Whether `text` may be a copyright text: 1 to kMaxCopyrightBytes bytes of UTF-8 without control
// characters (a NUL would end it in EXIF, and XML admits none of them).
bool IsCopyrightText(const std::string& text);

}  // namespace zentavo
