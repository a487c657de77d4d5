#include "metadata/exif_rights.h"

#include <utility>

#include "metadata/metadata_text.h"
#include "metadata/tiff_reader.h"

namespace zentavo {

namespace {

constexpr unsigned kArtist = 0x013B;
constexpr unsigned kCopyright = 0x8298;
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

std::vector<std::uint8_t> Short(unsigned value, bool bigEndian) {
    std::vector<std::uint8_t> b;
    TiffWriter{b, bigEndian}.U16(value);
    return b;
}

}  // namespace

ExifRights ReadExifRights(const std::uint8_t* data, std::size_t size) {
    ExifRights rights;
    TiffReader r;
    std::uint32_t ifd = 0;
    unsigned count = 0;
    if (!OpenExif(data, size, &r, &ifd) || !r.U16(ifd, &count)) return rights;
    rights.bigEndian = r.bigEndian;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        unsigned tag = 0;
        if (!r.U16(entry, &tag)) break;  // the directory runs off the block
        // The first of a repeated tag counts, as with readers that stop at the first match.
        if (tag == kArtist && !rights.artist) rights.artist = ReadField(r, entry);
        if (tag == kCopyright && !rights.copyright) rights.copyright = ReadField(r, entry);
    }
    return rights;
}

ExifField ExifAscii(const std::string& text) {
    ExifField field{2, std::vector<std::uint8_t>(text.begin(), text.end())};
    field.bytes.push_back(0);
    return field;
}

std::vector<std::uint8_t> WriteExifRights(const ExifRights& rights) {
    std::vector<std::uint8_t> b;
    if (rights.empty()) return b;
    std::vector<std::uint8_t> rational;  // 72/1 in the block's order
    TiffWriter r{rational, rights.bigEndian};
    r.U32(72);
    r.U32(1);
    const std::vector<std::uint8_t> inches = Short(2, rights.bigEndian), centred = Short(1, rights.bigEndian);
    // The fields readers require in IFD0 of a JPEG (resolution and chroma siting, at the usual
    // 72 dpi, centred), then ours; all in ascending tag order, as TIFF asks.
    struct Entry {
        unsigned tag, type;
        std::uint32_t count;
        const std::vector<std::uint8_t>* bytes;
    };
    std::vector<Entry> entries = {{0x011A, 5, 1, &rational}, {0x011B, 5, 1, &rational}, {0x0128, 3, 1, &inches}};
    if (rights.artist)
        entries.push_back({kArtist, rights.artist->type, std::uint32_t(rights.artist->bytes.size()), &rights.artist->bytes});
    entries.push_back({0x0213, 3, 1, &centred});
    if (rights.copyright)
        entries.push_back(
            {kCopyright, rights.copyright->type, std::uint32_t(rights.copyright->bytes.size()), &rights.copyright->bytes});
    b = {'E', 'x', 'i', 'f', 0, 0};
    TiffWriter w{b, rights.bigEndian};
    b.push_back(rights.bigEndian ? 'M' : 'I');
    b.push_back(rights.bigEndian ? 'M' : 'I');
    w.U16(42);
    w.U32(8);  // IFD0 right behind the header
    w.U16(static_cast<unsigned>(entries.size()));
    // Values longer than four bytes follow the directory and its next-IFD link, each on an even
    // offset as TIFF asks.
    std::uint32_t next = static_cast<std::uint32_t>(8 + 2 + 12 * entries.size() + 4);
    for (const Entry& e : entries) {
        const std::size_t size = e.bytes->size();
        w.U16(e.tag);
        w.U16(e.type);
        w.U32(e.count);
        if (size <= 4) {
            b.insert(b.end(), e.bytes->begin(), e.bytes->end());
            b.insert(b.end(), 4 - size, 0);
        } else {
            w.U32(next);
            next += static_cast<std::uint32_t>(size + (size & 1));
        }
    }
    w.U32(0);  // no IFD1: no thumbnail
    for (const Entry& e : entries) {
        if (e.bytes->size() <= 4) continue;
        b.insert(b.end(), e.bytes->begin(), e.bytes->end());
        if (e.bytes->size() & 1) b.push_back(0);
    }
    return b;
}

}  // namespace zentavo
