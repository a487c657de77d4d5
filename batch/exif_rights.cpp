#include "exif_rights.h"

#include <utility>

#include "metadata_text.h"
#include "tiff_reader.h"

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
    const std::pair<unsigned, const ExifField*> fields[] = {
        {kArtist, rights.artist ? &*rights.artist : nullptr},
        {kCopyright, rights.copyright ? &*rights.copyright : nullptr}};  // ascending tags, as TIFF asks
    unsigned entries = 0;
    for (const auto& f : fields) entries += f.second != nullptr;
    b = {'E', 'x', 'i', 'f', 0, 0};
    TiffWriter w{b, rights.bigEndian};
    b.push_back(rights.bigEndian ? 'M' : 'I');
    b.push_back(rights.bigEndian ? 'M' : 'I');
    w.U16(42);
    w.U32(8);  // IFD0 right behind the header
    w.U16(entries);
    // Values longer than four bytes follow the directory and its next-IFD link, each on an even
    // offset as TIFF asks.
    std::uint32_t next = 8 + 2 + 12 * entries + 4;
    for (const auto& [tag, field] : fields) {
        if (field == nullptr) continue;
        const std::uint32_t count = static_cast<std::uint32_t>(field->bytes.size());
        w.U16(tag);
        w.U16(field->type);
        w.U32(count);
        if (count <= 4) {
            b.insert(b.end(), field->bytes.begin(), field->bytes.end());
            b.insert(b.end(), 4 - count, 0);
        } else {
            w.U32(next);
            next += count + (count & 1);
        }
    }
    w.U32(0);  // no IFD1: no thumbnail
    for (const auto& [tag, field] : fields) {
        if (field == nullptr || field->bytes.size() <= 4) continue;
        b.insert(b.end(), field->bytes.begin(), field->bytes.end());
        if (field->bytes.size() & 1) b.push_back(0);
    }
    return b;
}

}  // namespace zentavo
