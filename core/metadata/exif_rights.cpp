#include "metadata/exif_rights.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "metadata/metadata_text.h"
#include "metadata/tiff_reader.h"

namespace zentavo {

namespace {

constexpr unsigned kArtist = 0x013B;
constexpr unsigned kCopyright = 0x8298;
constexpr unsigned kExifIfd = 0x8769;
constexpr unsigned kColourSpace = 0xA001;
constexpr unsigned kInteropIfd = 0xA005;
constexpr unsigned kInteropIndex = 0x0001;
// Far above any real name or notice; a larger field is taken for damage.
constexpr std::uint32_t kMaxFieldBytes = 16 * 1024;

std::optional<ExifField> ReadField(const TiffReader& r, std::size_t entry) {
    unsigned type = 0;
    std::uint32_t count = 0;
    if (!r.U16(entry + 2, &type) || !r.U32(entry + 4, &count)) return std::nullopt;
    if ((type != 1 && type != 2 && type != 7) || count == 0 || count > kMaxFieldBytes) return std::nullopt;
    // Up to four bytes sit in the value field itself, longer values at the offset it holds.
    std::size_t at = entry + 8;
    if (count > 4) {
        std::uint32_t offset = 0;
        if (!r.U32(entry + 8, &offset)) return std::nullopt;
        at = offset;
    }
    if (at > r.size || r.size - at < count) return std::nullopt;
    if (IsBlankValue(r.tiff + at, count)) return std::nullopt;
    return ExifField{type, std::vector<std::uint8_t>(r.tiff + at, r.tiff + at + count)};
}

// Calls `visit(tag, entryOffset)` for each entry of the IFD at `ifd` that lies inside the block.
template <typename Visit>
void ForEachEntry(const TiffReader& r, std::uint32_t ifd, Visit visit) {
    unsigned count = 0;
    if (!r.U16(ifd, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        unsigned tag = 0;
        if (!r.U16(entry, &tag) || r.size - entry < 12) return;  // the directory runs off the block
        visit(tag, entry);
    }
}

// The offset a LONG (or IFD) pointer field holds.
std::optional<std::uint32_t> ReadPointer(const TiffReader& r, std::size_t entry) {
    unsigned type = 0;
    std::uint32_t count = 0, offset = 0;
    if (!r.U16(entry + 2, &type) || !r.U32(entry + 4, &count) || (type != 4 && type != 13) || count != 1 ||
        !r.U32(entry + 8, &offset))
        return std::nullopt;
    return offset;
}

// The value of a field of one SHORT.
std::optional<unsigned> ReadShort(const TiffReader& r, std::size_t entry) {
    unsigned type = 0, value = 0;
    std::uint32_t count = 0;
    if (!r.U16(entry + 2, &type) || !r.U32(entry + 4, &count) || type != 3 || count != 1 || !r.U16(entry + 8, &value))
        return std::nullopt;
    return value;
}

struct TiffWriter {
    std::vector<std::uint8_t>& b;
    bool bigEndian;
    void U16(unsigned v) {
        const std::uint8_t hi = (v >> 8) & 0xFF, lo = v & 0xFF;
        b.push_back(bigEndian ? hi : lo);
        b.push_back(bigEndian ? lo : hi);
    }
    void U32(std::uint32_t v) {
        U16(bigEndian ? v >> 16 : v & 0xFFFF);
        U16(bigEndian ? v & 0xFFFF : v >> 16);
    }
};

}  // namespace

ExifRights ReadExifRights(const std::uint8_t* data, std::size_t size) {
    ExifRights rights;
    TiffReader r;
    std::uint32_t ifd = 0;
    if (!OpenExif(data, size, &r, &ifd)) return rights;
    rights.bigEndian = r.bigEndian;
    std::optional<std::uint32_t> exifIfd, interopIfd;
    // The first of a repeated tag counts, as with readers that stop at the first match.
    ForEachEntry(r, ifd, [&](unsigned tag, std::size_t entry) {
        if (tag == kArtist && !rights.artist) rights.artist = ReadField(r, entry);
        if (tag == kCopyright && !rights.copyright) rights.copyright = ReadField(r, entry);
        if (tag == kExifIfd && !exifIfd) exifIfd = ReadPointer(r, entry);
    });
    if (exifIfd && *exifIfd != ifd) {
        ForEachEntry(r, *exifIfd, [&](unsigned tag, std::size_t entry) {
            if (tag == kColourSpace && !rights.colourSpace) rights.colourSpace = ReadShort(r, entry);
            if (tag == kInteropIfd && !interopIfd) interopIfd = ReadPointer(r, entry);
        });
    }
    if (rights.colourSpace && interopIfd && *interopIfd != ifd && *interopIfd != *exifIfd) {
        bool seen = false;
        ForEachEntry(r, *interopIfd, [&](unsigned tag, std::size_t entry) {
            if (tag != kInteropIndex || seen) return;
            seen = true;
            // Cameras write the three characters with one NUL (count 4), none (3) or several: the
            // characters before the first NUL are the index.
            unsigned type = 0;
            std::uint32_t count = 0;
            if (!r.U16(entry + 2, &type) || !r.U32(entry + 4, &count) || type != 2 || count == 0) return;
            std::size_t at = entry + 8;
            if (count > 4) {
                std::uint32_t offset = 0;
                if (!r.U32(entry + 8, &offset)) return;
                at = offset;
            }
            if (at > r.size || r.size - at < count) return;
            const char* chars = reinterpret_cast<const char*>(r.tiff + at);
            const std::string index(chars, std::find(chars, chars + count, '\0'));
            for (const char* known : {"R98", "R03", "THM"})
                if (index == known) rights.interopIndex = known;
        });
    }
    return rights;
}

ExifField ExifAscii(const std::string& text) {
    ExifField field{2, std::vector<std::uint8_t>(text.begin(), text.end())};
    field.bytes.push_back(0);
    return field;
}

std::vector<std::uint8_t> WriteExifRights(const ExifRights& rights, int width, int height) {
    std::vector<std::uint8_t> b;
    if (rights.empty()) return b;
    const bool big = rights.bigEndian;
    const auto bytes = [big](std::initializer_list<std::uint32_t> values, bool shorts) {
        std::vector<std::uint8_t> v;
        TiffWriter w{v, big};
        for (const std::uint32_t value : values) shorts ? w.U16(value) : w.U32(value);
        return v;
    };
    struct Entry {
        unsigned tag, type;
        std::uint32_t count;
        std::vector<std::uint8_t> bytes;
    };
    using Ifd = std::vector<Entry>;
    // The fields readers require in IFD0 of a JPEG (resolution and chroma siting, at the usual
    // 72 dpi, centred), then ours; in every IFD in ascending tag order, as TIFF asks.
    Ifd ifd0 = {{0x011A, 5, 1, bytes({72, 1}, false)}, {0x011B, 5, 1, bytes({72, 1}, false)},
                {0x0128, 3, 1, bytes({2}, true)}};
    if (rights.artist)
        ifd0.push_back({kArtist, rights.artist->type, std::uint32_t(rights.artist->bytes.size()), rights.artist->bytes});
    ifd0.push_back({0x0213, 3, 1, bytes({1}, true)});
    if (rights.copyright)
        ifd0.push_back(
            {kCopyright, rights.copyright->type, std::uint32_t(rights.copyright->bytes.size()), rights.copyright->bytes});
    // The Exif IFD with what readers require of it besides the colour space: EXIF 2.3, YCbCr
    // components, Flashpix 1.0, the picture's size.
    Ifd exif, interop;
    if (rights.colourSpace) {
        exif = {{0x9000, 7, 4, {'0', '2', '3', '0'}},
                {0x9101, 7, 4, {1, 2, 3, 0}},
                {0xA000, 7, 4, {'0', '1', '0', '0'}},
                {kColourSpace, 3, 1, bytes({*rights.colourSpace}, true)},
                {0xA002, 4, 1, bytes({std::uint32_t(width)}, false)},
                {0xA003, 4, 1, bytes({std::uint32_t(height)}, false)}};
        if (!rights.interopIndex.empty()) {
            std::vector<std::uint8_t> index(rights.interopIndex.begin(), rights.interopIndex.end());
            index.push_back(0);
            interop = {{kInteropIndex, 2, 4, index}, {0x0002, 7, 4, {'0', '1', '0', '0'}}};
        }
    }
    // Where each IFD lands: one after the other behind the header, each with its long values.
    const auto ifdSize = [](const Ifd& ifd, std::size_t pointers) {
        std::size_t size = 2 + 12 * (ifd.size() + pointers) + 4;
        for (const Entry& e : ifd)
            if (e.bytes.size() > 4) size += e.bytes.size() + (e.bytes.size() & 1);
        return size;
    };
    const std::size_t exifAt = 8 + ifdSize(ifd0, exif.empty() ? 0 : 1);
    const std::size_t interopAt = exifAt + ifdSize(exif, interop.empty() ? 0 : 1);
    if (!exif.empty()) ifd0.push_back({kExifIfd, 4, 1, bytes({std::uint32_t(exifAt)}, false)});
    if (!interop.empty()) exif.push_back({kInteropIfd, 4, 1, bytes({std::uint32_t(interopAt)}, false)});

    b = {'E', 'x', 'i', 'f', 0, 0};
    const std::size_t tiff = b.size();
    TiffWriter w{b, big};
    b.push_back(big ? 'M' : 'I');
    b.push_back(big ? 'M' : 'I');
    w.U16(42);
    w.U32(8);  // IFD0 right behind the header
    for (const Ifd* ifd : {&ifd0, &exif, &interop}) {
        if (ifd->empty()) continue;
        w.U16(static_cast<unsigned>(ifd->size()));
        // Values longer than four bytes follow the directory and its next-IFD link, each on an
        // even offset as TIFF asks.
        auto next = static_cast<std::uint32_t>(b.size() - tiff + 12 * ifd->size() + 4);
        for (const Entry& e : *ifd) {
            const std::size_t size = e.bytes.size();
            w.U16(e.tag);
            w.U16(e.type);
            w.U32(e.count);
            if (size <= 4) {
                b.insert(b.end(), e.bytes.begin(), e.bytes.end());
                b.insert(b.end(), 4 - size, 0);
            } else {
                w.U32(next);
                next += static_cast<std::uint32_t>(size + (size & 1));
            }
        }
        w.U32(0);  // no further IFD: no thumbnail
        for (const Entry& e : *ifd) {
            if (e.bytes.size() <= 4) continue;
            b.insert(b.end(), e.bytes.begin(), e.bytes.end());
            if (e.bytes.size() & 1) b.push_back(0);
        }
    }
    return b;
}

}  // namespace zentavo
