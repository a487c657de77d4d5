// The creator, rights and credit properties of an XMP packet: read from a source, written for a
// copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentavo {

// One top-level property as a standalone XML element: the source's bytes of the property, with
// the namespace declarations it relies on added to its start tag (a property written as an
// attribute becomes an element holding the attribute's text; one written with rdf:resource stays
// so).
struct XmpProperty {
    std::string ns;    // namespace URI
    std::string name;  // local name
    std::string xml;

    bool operator==(const XmpProperty&) const = default;
};

struct XmpRights {
    // dc:creator, dc:rights, xmpRights:Marked, Owner, UsageTerms and WebStatement,
    // photoshop:Credit and Source, Iptc4xmpCore:CreatorContactInfo, in the source's order.
    std::vector<XmpProperty> properties;

    bool empty() const { return properties.empty(); }
    bool HasCopyrightNotice() const;
    bool operator==(const XmpRights&) const = default;
};

// The kept properties of the main XMP packet in an APP1 payload that starts with
// "http://ns.adobe.com/xap/1.0/\0". The packet must be well-formed UTF-8 XML without a document
// type; otherwise nothing is kept. A property with no text (only whitespace) is left out.
// Never reads outside [data, data + size).
XmpRights ReadXmpRights(const std::uint8_t* data, std::size_t size);

// Adds `text` (UTF-8, no control characters) as dc:rights in the default language.
void AddXmpCopyright(XmpRights* rights, const std::string& text);

// A minimal APP1 payload: the XMP namespace and a packet holding the properties (as many as a
// segment takes, in order), or nothing when there are none.
std::vector<std::uint8_t> WriteXmpRights(const XmpRights& rights);

}  // namespace zentavo
