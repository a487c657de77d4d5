// The photographer's name, credit and copyright of an IPTC-IIM block (the Photoshop APP13
// segment): read from a source, written for a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentavo {

struct IptcDataset {
    int number = 0;  // dataset number in the application record (2)
    std::vector<std::uint8_t> value;

    bool operator==(const IptcDataset&) const = default;
};

struct IptcRights {
    // The source's coded character set (dataset 1:90) as written, empty when it names none: the
    // kept values mean what they meant only under it.
    std::vector<std::uint8_t> charset;
    // By-line (80), By-line Title (85), Credit (110), Source (115), Copyright Notice (116) and
    // Contact (118), repeated ones included, in the source's order.
    std::vector<IptcDataset> datasets;
    // Part of the block could not be read (a resource or a dataset runs off its end, or the
    // resources break off before the IPTC one): a notice may have been among what was lost.
    bool damaged = false;

    bool empty() const { return datasets.empty(); }
    bool HasCopyrightNotice() const;
    bool operator==(const IptcRights&) const = default;
};

// True for an APP13 payload that starts with "Photoshop 3.0\0".
bool IsPhotoshopBlock(const std::uint8_t* data, std::size_t size);

// The image-resource block that a run of consecutive Photoshop APP13 payloads holds: Photoshop
// splits a block larger than one segment over several, each starting with "Photoshop 3.0\0",
// and the block runs on across each cut, inside a resource as well. Appends `next` (a further
// payload of the run) to `block` (the first payload, or the payloads joined so far) without its
// header.
void AppendPhotoshopSegment(std::vector<std::uint8_t>* block, const std::uint8_t* next, std::size_t size);

// The kept datasets of the first IPTC block (Photoshop image resource 0x0404) of an APP13
// payload (or of a run of them, joined) that starts with "Photoshop 3.0\0". Blank values are
// left out; a damaged dataset ends the reading, keeping those before it, and marks the rights
// damaged. Never reads outside [data, data + size).
IptcRights ReadIptcRights(const std::uint8_t* data, std::size_t size);

// Adds `text` (UTF-8) as the Copyright Notice, declaring UTF-8 when the block needs it and may
// take it. Returns false, changing nothing, when the block names another character set or holds
// undeclared non-ASCII values that the declaration would change the meaning of.
bool AddIptcCopyright(IptcRights* rights, const std::string& text);

// A minimal APP13 payload ("Photoshop 3.0\0", one 8BIM resource 0x0404 holding the character set
// when there is one, the record version and the kept datasets), or nothing when there are none.
std::vector<std::uint8_t> WriteIptcRights(const IptcRights& rights);

}  // namespace zentavo
