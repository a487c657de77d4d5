#include "metadata/iptc_rights.h"

#include <algorithm>
#include <cstring>

#include "metadata/metadata_text.h"

namespace zentavo {

namespace {

const std::uint8_t kPhotoshop[14] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
const std::uint8_t kUtf8[3] = {0x1B, 0x25, 0x47};  // ESC % G, ISO 2022's name for UTF-8
constexpr unsigned kIptcResource = 0x0404;
constexpr int kCopyrightNotice = 116;
constexpr int kKept[] = {80, 85, 110, 115, kCopyrightNotice, 118};

std::uint32_t BigEndian(const std::uint8_t* p, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

enum class Found { Yes, No, Broken };

// The data of the first 8BIM resource 0x0404. Broken when the resources run off the block before
// it, or when it runs off the block itself (then *block holds what there is of it).
Found FindIptcResource(const std::uint8_t* data, std::size_t size, const std::uint8_t** block, std::size_t* length) {
    if (!IsPhotoshopBlock(data, size)) return Found::No;
    std::size_t pos = sizeof kPhotoshop;
    // Each resource: signature, id, a Pascal name padded to an even length, size, data padded to even.
    while (size - pos >= 4 + 2 + 2 + 4) {
        const bool ours = std::memcmp(data + pos, "8BIM", 4) == 0;
        const unsigned id = BigEndian(data + pos + 4, 2);
        std::size_t at = pos + 6;
        const std::size_t name = 1 + data[at];
        at += name + (name & 1);
        if (at > size || size - at < 4) return Found::Broken;
        const std::size_t dataSize = BigEndian(data + at, 4);
        at += 4;
        if (ours && id == kIptcResource) {
            // A block cut short still holds whole datasets before the cut.
            *block = data + at;
            *length = std::min(dataSize, size - at);
            return dataSize > size - at ? Found::Broken : Found::Yes;
        }
        if (dataSize > size - at) return Found::Broken;
        at += dataSize;
        if (dataSize & 1) ++at;
        if (at > size) return Found::No;  // the last resource without its pad byte: nothing lost
        pos = at;
    }
    return Found::No;
}

bool IsAscii(const std::vector<std::uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) { return c < 0x80; });
}

void PutDataset(std::vector<std::uint8_t>* out, int record, int number, const std::vector<std::uint8_t>& value) {
    out->insert(out->end(), {0x1C, std::uint8_t(record), std::uint8_t(number), std::uint8_t(value.size() >> 8),
                             std::uint8_t(value.size() & 0xFF)});
    out->insert(out->end(), value.begin(), value.end());
}

}  // namespace

bool IsPhotoshopBlock(const std::uint8_t* data, std::size_t size) {
    return data != nullptr && size >= sizeof kPhotoshop && std::memcmp(data, kPhotoshop, sizeof kPhotoshop) == 0;
}

void AppendPhotoshopSegment(std::vector<std::uint8_t>* block, const std::uint8_t* next, std::size_t size) {
    if (size > sizeof kPhotoshop) block->insert(block->end(), next + sizeof kPhotoshop, next + size);
}

bool IptcRights::HasCopyrightNotice() const {
    return std::any_of(datasets.begin(), datasets.end(),
                       [](const IptcDataset& d) { return d.number == kCopyrightNotice; });
}

IptcRights ReadIptcRights(const std::uint8_t* data, std::size_t size) {
    IptcRights rights;
    const std::uint8_t* block = nullptr;
    std::size_t length = 0;
    const Found found = FindIptcResource(data, size, &block, &length);
    rights.damaged = found == Found::Broken;
    if (block == nullptr) return rights;
    std::size_t pos = 0;
    // Writers pad the block with zeros; anything but a tag marker ends it.
    while (pos < length && block[pos] == 0x1C) {
        if (length - pos < 5) { rights.damaged = true; break; }
        const int record = block[pos + 1], number = block[pos + 2];
        std::size_t valueSize = BigEndian(block + pos + 3, 2);
        pos += 5;
        if (valueSize & 0x8000) {
            // Extended length: the low bits give how many bytes hold the real length.
            const std::size_t lengthBytes = valueSize & 0x7FFF;
            if (lengthBytes == 0 || lengthBytes > 4 || length - pos < lengthBytes) { rights.damaged = true; break; }
            valueSize = BigEndian(block + pos, lengthBytes);
            pos += lengthBytes;
            // Only large binary datasets (previews) use it; none of ours is kept from it.
            if (valueSize > length - pos) { rights.damaged = true; break; }
            pos += valueSize;
            continue;
        }
        if (valueSize > length - pos) { rights.damaged = true; break; }
        const std::uint8_t* value = block + pos;
        pos += valueSize;
        if (record == 1 && number == 90 && rights.charset.empty()) {
            rights.charset.assign(value, value + valueSize);
        } else if (record == 2 && std::find(std::begin(kKept), std::end(kKept), number) != std::end(kKept) &&
                   !IsBlankValue(value, valueSize)) {
            rights.datasets.push_back({number, std::vector<std::uint8_t>(value, value + valueSize)});
        }
    }
    return rights;
}

bool AddIptcCopyright(IptcRights* rights, const std::string& text) {
    const std::vector<std::uint8_t> value(text.begin(), text.end());
    const bool declaredUtf8 = rights->charset == std::vector<std::uint8_t>(std::begin(kUtf8), std::end(kUtf8));
    if (!IsAscii(value) && !declaredUtf8) {
        if (!rights->charset.empty()) return false;
        for (const IptcDataset& d : rights->datasets)
            if (!IsAscii(d.value)) return false;
        rights->charset.assign(std::begin(kUtf8), std::end(kUtf8));
    }
    // In dataset order, as IIM lists them.
    const auto at = std::find_if(rights->datasets.begin(), rights->datasets.end(),
                                 [](const IptcDataset& d) { return d.number > kCopyrightNotice; });
    rights->datasets.insert(at, {kCopyrightNotice, value});
    return true;
}

std::vector<std::uint8_t> WriteIptcRights(const IptcRights& rights) {
    std::vector<std::uint8_t> iim;
    if (rights.empty()) return iim;
    if (!rights.charset.empty()) PutDataset(&iim, 1, 90, rights.charset);
    PutDataset(&iim, 2, 0, {0x00, 0x04});  // record version, which IIM asks to come first
    for (const IptcDataset& d : rights.datasets) PutDataset(&iim, 2, d.number, d.value);
    std::vector<std::uint8_t> out(std::begin(kPhotoshop), std::end(kPhotoshop));
    out.insert(out.end(), {'8', 'B', 'I', 'M', 0x04, 0x04, 0x00, 0x00});  // resource 0x0404, empty name
    const std::size_t n = iim.size();
    out.insert(out.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    out.insert(out.end(), iim.begin(), iim.end());
    if (n & 1) out.push_back(0);
    return out;
}

}  // namespace zentavo
