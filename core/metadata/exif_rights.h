// The photographer's name and copyright of an EXIF block: read from a source, written for a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentavo {

// An IFD0 field as the source stored it. Only the byte-sized TIFF types are kept (1 BYTE,
// 2 ASCII, 7 UNDEFINED), so `bytes` holds `count` bytes and reads the same in either byte order.
struct ExifField {
    unsigned type = 2;
    std::vector<std::uint8_t> bytes;

    bool operator==(const ExifField&) const = default;
};

struct ExifRights {
    bool bigEndian = false;  // the source's byte order, which the copy keeps
    std::optional<ExifField> artist;     // tag 0x013B
    std::optional<ExifField> copyright;  // tag 0x8298
    // Besides the rights, what tells viewers the colour space: ColorSpace of the Exif IFD (tag
    // 0xA001: 1 sRGB, 0xFFFF uncalibrated) and, with it, the DCF interoperability index of the
    // Interop IFD (tag 0x0001: "R98" sRGB, "R03" Adobe RGB, "THM", whatever NULs follow them;
    // empty when none).
    std::optional<unsigned> colourSpace;
    std::string interopIndex;

    bool empty() const { return !artist && !copyright && !colourSpace; }
    // A camera set to Adobe RGB marks it so, and writes no ICC profile.
    bool AdobeRgb() const { return colourSpace == 0xFFFFu && interopIndex == "R03"; }
    bool operator==(const ExifRights&) const = default;
};

// Artist and Copyright from IFD0 of an APP1 payload that starts with "Exif\0\0". A field that is
// malformed, of another type, longer than 16 KiB or blank (only spaces and NULs, as cameras
// leave it unset) is left out; so are a ColorSpace that is not one SHORT and an interoperability
// index other than the three above (or without a ColorSpace). Anything else in the block is
// ignored. Never reads outside [data, data + size).
ExifRights ReadExifRights(const std::uint8_t* data, std::size_t size);

// An ASCII field holding `text` and its terminating NUL.
ExifField ExifAscii(const std::string& text);

// A minimal APP1 payload ("Exif\0\0", TIFF header, IFD0 with the fields present and the four
// that readers require of every JPEG's IFD0: 72 dpi and centred chroma; in the source's byte
// order), or nothing when `rights` is empty. With a colour space, IFD0 links to an Exif IFD that
// holds it among the fields readers require there (versions, YCbCr components, and the copy's
// size, `width` x `height`), and that links to an Interop IFD with the index when there is one.
std::vector<std::uint8_t> WriteExifRights(const ExifRights& rights, int width, int height);

}  // namespace zentavo
