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

// The data of the first 8BIM resource 0x0404, or false.
bool FindIptcResource(const std::uint8_t* data, std::size_t size, const std::uint8_t** block, std::size_t* length) {
    if (size < sizeof kPhotoshop || std::memcmp(data, kPhotoshop, sizeof kPhotoshop) != 0) return false;
    std::size_t pos = sizeof kPhotoshop;
    // Each resource: signature, id, a Pascal name padded to an even length, size, data padded to even.
    while (size - pos >= 4 + 2 + 2 + 4) {
        const bool ours = std::memcmp(data + pos, "8BIM", 4) == 0;
        const unsigned id = BigEndian(data + pos + 4, 2);
        std::size_t at = pos + 6;
        const std::size_t name = 1 + data[at];
        at += name + (name & 1);
        if (at > size || size - at < 4) return false;
        const std::size_t dataSize = BigEndian(data + at, 4);
        at += 4;
        if (ours && id == kIptcResource) {
            // A block cut by the end of the segment (editors split long ones over several) still
            // holds whole datasets before the cut.
            *block = data + at;
            *length = std::min(dataSize, size - at);
            return true;
        }
        if (dataSize > size - at) return false;
        at += dataSize;
        if (dataSize & 1) ++at;
        if (at > size) return false;
        pos = at;
    }
    return false;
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

bool IptcRights::HasCopyrightNotice() const {
    return std::any_of(datasets.begin(), datasets.end(),
                       [](const IptcDataset& d) { return d.number == kCopyrightNotice; });
}

IptcRights ReadIptcRights(const std::uint8_t* data, std::size_t size) {
    IptcRights rights;
    const std::uint8_t* block = nullptr;
    std::size_t length = 0;
    if (data == nullptr || !FindIptcResource(data, size, &block, &length)) return rights;
    std::size_t pos = 0;
    // Writers pad the block with zeros; anything but a tag marker ends it.
    while (length - pos >= 5 && block[pos] == 0x1C) {
        const int record = block[pos + 1], number = block[pos + 2];
        std::size_t valueSize = BigEndian(block + pos + 3, 2);
        pos += 5;
        if (valueSize & 0x8000) {
            // Extended length: the low bits give how many bytes hold the real length.
            const std::size_t lengthBytes = valueSize & 0x7FFF;
            if (lengthBytes == 0 || lengthBytes > 4 || length - pos < lengthBytes) break;
            valueSize = BigEndian(block + pos, lengthBytes);
            pos += lengthBytes;
            // Only large binary datasets (previews) use it; none of ours is kept from it.
            if (valueSize > length - pos) break;
            pos += valueSize;
            continue;
        }
        if (valueSize > length - pos) break;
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
