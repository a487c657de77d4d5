/*
 * Reads and writes the rights properties of an XMP packet carried in a JPEG APP1 segment.
 * ReadXmpRights checks the namespace header and the UTF-8 encoding, then runs Parser once over the
 * packet. The parser checks tags, attributes, text and namespace prefixes for well-formedness and
 * tracks rdf:RDF and rdf:Description on a stack of open elements. It copies each kept property
 * found directly under a Description as its own bytes, adding the declarations it borrows from
 * enclosing elements. A parse failure discards every property; AddXmpCopyright appends a dc:rights
 * element, and WriteXmpRights wraps the kept XML in a fresh packet that fits one segment.
 */
#include "metadata/xmp_rights.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

#include "metadata/metadata_text.h"

namespace zentavo {

namespace {

const char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/";  // and its NUL: 29 bytes
// This is 65535 less the segment's two length bytes.
constexpr std::size_t kMaxPayload = 65533;                  // an APPn segment's payload
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
// Real packets nest a handful of levels; deeper ones are taken for damage.
constexpr std::size_t kMaxDepth = 64;
// Bounds the per-attribute duplicate check in StartTag, which compares each new attribute with
// every earlier one.
constexpr std::size_t kMaxAttributes = 256;

struct KeptName {
    std::string_view ns, name;
};
// Properties match by namespace URI and local name, never by prefix, so whatever prefix a writer
// chose still matches.
constexpr KeptName kKept[] = {
    {kDc, "creator"},
    {kDc, "rights"},
    {"http://ns.adobe.com/xap/1.0/rights/", "Marked"},
    {"http://ns.adobe.com/xap/1.0/rights/", "Owner"},
    {"http://ns.adobe.com/xap/1.0/rights/", "UsageTerms"},
    {"http://ns.adobe.com/xap/1.0/rights/", "WebStatement"},
    {"http://ns.adobe.com/photoshop/1.0/", "Credit"},
    {"http://ns.adobe.com/photoshop/1.0/", "Source"},
    {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "CreatorContactInfo"},
};

bool IsKept(std::string_view ns, std::string_view name) {
    return std::any_of(std::begin(kKept), std::end(kKept),
                       [&](const KeptName& k) { return k.ns == ns && k.name == name; });
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBlank(std::string_view text) {
    return IsBlankValue(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// "&name;" or "&#digits;" / "&#xhex;" at every ampersand, and no "<".
bool ValidText(std::string_view text) {
    // Example: "a &amp; b" and "&#x41;" pass; "a & b" fails because no ';' follows, and "&;" fails
    // because the reference is empty. '#' is allowed only right after the '&'.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') return false;
        if (text[i] != '&') continue;
        const std::size_t end = text.find(';', i);
        if (end == std::string_view::npos || end == i + 1 || end - i > 32) return false;
        for (std::size_t k = i + 1; k < end; ++k) {
            const char c = text[k];
            if (!(std::isalnum(static_cast<unsigned char>(c)) || (c == '#' && k == i + 1))) return false;
        }
        // Scanning resumes after the ';' that closed the reference.
        i = end;
    }
    return true;
}

struct Declaration {
    std::string_view prefix;  // "" for the default namespace
    std::string_view uri;     // as written, references unexpanded
    // The quote character that wrapped the declaration, reused when it is copied so that a URI
    // containing the other quote stays valid.
    char quote;
};

struct Attribute {
    std::string_view qname, prefix, local, value;
};

// Only an rdf:Description directly inside rdf:RDF gets the Description role, and only its
// attributes and child elements are read as properties.
enum class Role { Other, Rdf, Description };

struct Open {
    std::string_view qname;
    std::size_t scope;  // declarations in scope before the element's own
    Role role;
};

// A single pass over the packet that checks it is well-formed and copies the kept properties.
class Parser {
public:
    // The parser keeps views into `packet`, so the packet must outlive it; results reach *out as
    // owned strings.
    Parser(std::string_view packet, XmpRights* out) : s_(packet), out_(out) {}

    // Alternates text runs and markup. Text is checked only inside an element, and the parse
    // succeeds only when every element has been closed.
    bool Parse() {
        while (pos_ < s_.size()) {
            const std::size_t lt = s_.find('<', pos_);
            const std::string_view text = s_.substr(pos_, (lt == std::string_view::npos ? s_.size() : lt) - pos_);
            if (!stack_.empty()) {
                if (!ValidText(text)) return false;
                // Any non-blank text inside the property being captured means it carries a value
                // worth keeping.
                if (capturing_ && !IsBlank(text)) hasText_ = true;
            }
            if (lt == std::string_view::npos) break;
            pos_ = lt;
            if (!Markup()) return false;
        }
        return stack_.empty();
    }

private:
    // A missing closing delimiter fails the whole parse. Non-blank CDATA counts as text for the
    // capture.
    bool Skip(std::string_view open, std::string_view close) {
        if (s_.compare(pos_, open.size(), open) != 0) return false;
        const std::size_t end = s_.find(close, pos_ + open.size());
        if (end == std::string_view::npos) return false;
        const std::string_view inside = s_.substr(pos_ + open.size(), end - pos_ - open.size());
        if (open == "<![CDATA[" && capturing_ && !IsBlank(inside)) hasText_ = true;
        pos_ = end + close.size();
        return true;
    }

    bool Markup() {
        // The order matters: comments and CDATA must be matched before the generic "<!", which is
        // rejected, and "</" before a start tag.
        if (s_.compare(pos_, 4, "<!--") == 0) return Skip("<!--", "-->");
        if (s_.compare(pos_, 2, "<?") == 0) return Skip("<?", "?>");
        if (s_.compare(pos_, 9, "<![CDATA[") == 0) return !stack_.empty() && Skip("<![CDATA[", "]]>");
        if (s_.compare(pos_, 2, "<!") == 0) return false;  // a document type: never in XMP
        if (s_.compare(pos_, 2, "</") == 0) return EndTag();
        return StartTag();
    }

    // Name stops at whitespace or at any character that can end a name; it may return empty, which
    // Split then rejects.
    std::string_view Name() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && !IsSpace(s_[pos_]) && std::strchr("/>=<\"'&", s_[pos_]) == nullptr) ++pos_;
        return s_.substr(start, pos_ - start);
    }

    // "a:b" gives prefix a and local b, and "b" gives an empty prefix. An empty name, a leading or
    // trailing colon, or a second colon ("a:b:c") is rejected.
    static bool Split(std::string_view qname, std::string_view* prefix, std::string_view* local) {
        const std::size_t colon = qname.find(':');
        if (qname.empty() || colon == 0 || colon + 1 == qname.size()) return false;
        if (colon == std::string_view::npos) {
            *prefix = {};
            *local = qname;
            return true;
        }
        *prefix = qname.substr(0, colon);
        *local = qname.substr(colon + 1);
        return local->find(':') == std::string_view::npos;
    }

    void SkipSpace() {
        while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
    }

    // The namespace of `prefix` among the first `limit` declarations; "" for no namespace.
    std::optional<std::string_view> Lookup(std::string_view prefix, std::size_t limit) const {
        if (prefix == "xml") return kXml;
        // Searches newest first, so inner declarations shadow outer ones. `limit` lets Close ask
        // what was in scope before the property's own declarations.
        for (std::size_t i = limit; i-- > 0;)
            if (ns_[i].prefix == prefix) return ns_[i].uri;
        // An undeclared default namespace means no namespace, not a failure.
        if (prefix.empty()) return std::string_view();
        return std::nullopt;
    }

    bool StartTag() {
        const std::size_t start = pos_++;
        const std::string_view qname = Name();
        const std::size_t nameEnd = pos_;
        std::string_view prefix, local;
        if (!Split(qname, &prefix, &local) || stack_.size() >= kMaxDepth) return false;
        std::vector<Attribute> attributes;
        // The declaration count before this tag's own declarations; Close truncates ns_ back to
        // it.
        const std::size_t scope = ns_.size();
        bool empty = false;
        for (;;) {
            const std::size_t before = pos_;
            SkipSpace();
            if (pos_ >= s_.size()) return false;
            if (s_[pos_] == '>') { ++pos_; break; }
            if (s_.compare(pos_, 2, "/>") == 0) { pos_ += 2; empty = true; break; }
            // An attribute with no whitespace before it fails here, e.g. `<x:a b="1"c="2">`.
            if (pos_ == before || attributes.size() >= kMaxAttributes) return false;
            const std::string_view name = Name();
            SkipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '=') return false;
            ++pos_;
            SkipSpace();
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return false;
            const char quote = s_[pos_++];
            // The value runs to the next matching quote, so the other quote may appear inside it.
            const std::size_t end = s_.find(quote, pos_);
            if (end == std::string_view::npos) return false;
            const std::string_view value = s_.substr(pos_, end - pos_);
            pos_ = end + 1;
            if (!ValidText(value)) return false;
            for (const Attribute& a : attributes)
                if (a.qname == name) return false;  // the same attribute twice
            Attribute a;
            a.qname = name;
            if (!Split(name, &a.prefix, &a.local)) return false;
            a.value = value;
            if (a.prefix.empty() && a.local == "xmlns") ns_.push_back({{}, value, quote});
            else if (a.prefix == "xmlns") ns_.push_back({a.local, value, quote});
            attributes.push_back(a);
        }
        // The element's prefix is resolved only after all of its attributes are read, so it may
        // use a prefix declared on itself.
        const std::optional<std::string_view> uri = Lookup(prefix, ns_.size());
        if (!uri) return false;
        for (const Attribute& a : attributes)
            if (!a.prefix.empty() && a.prefix != "xmlns" && !Lookup(a.prefix, ns_.size())) return false;

        const Role parent = stack_.empty() ? Role::Other : stack_.back().role;
        Role role = Role::Other;
        // rdf:RDF is recognised by URI anywhere, whatever its prefix.
        if (*uri == kRdf && local == "RDF") role = Role::Rdf;
        else if (parent == Role::Rdf && *uri == kRdf && local == "Description") role = Role::Description;
        // Kept, non-blank attributes of a Description, such as photoshop:Credit="X", become
        // properties of their own; unprefixed ones are skipped.
        if (role == Role::Description) {
            for (const Attribute& a : attributes) {
                if (a.prefix.empty() || a.prefix == "xmlns") continue;
                const std::string_view ans = *Lookup(a.prefix, ns_.size());
                if (IsKept(ans, a.local) && !IsBlank(a.value)) KeepAttribute(a, ans);
            }
        }
        // Capture starts only at a direct child of a Description, only when no capture is open (a
        // kept name nested inside belongs to the outer one), and only for the first occurrence of
        // each name.
        if (parent == Role::Description && !capturing_ && IsKept(*uri, local) && !Taken(*uri, local)) {
            capturing_ = true;
            hasText_ = false;
            captureDepth_ = stack_.size();
            captureStart_ = start;
            captureNameEnd_ = nameEnd;
            // captureScope_ and captureOwn_ bracket the property's own declarations within ns_.
            captureScope_ = scope;
            captureOwn_ = ns_.size();
            captureNs_ = *uri;
            captureLocal_ = local;
            used_.clear();
        }
        if (capturing_) {
            Use(prefix);
            for (const Attribute& a : attributes) {
                if (a.prefix == "xmlns" || (a.prefix.empty() && a.local == "xmlns")) continue;
                if (!a.prefix.empty()) Use(a.prefix);
                const std::string_view ans = a.prefix.empty() ? std::string_view() : *Lookup(a.prefix, ns_.size());
                // A value may be written as an attribute, or as rdf:resource (a URI); the other
                // RDF and XML attributes only say how to read it.
                const bool value = ans == kRdf ? a.local == "resource" : ans != kXml;
                if (value && !IsBlank(a.value)) hasText_ = true;
            }
        }
        stack_.push_back({qname, scope, role});
        // A self-closing tag closes at once, ending just after "/>".
        return empty ? Close(pos_) : true;
    }

    bool EndTag() {
        pos_ += 2;
        const std::string_view qname = Name();
        SkipSpace();
        // The end tag must repeat the innermost start tag's qname exactly, prefix included.
        if (pos_ >= s_.size() || s_[pos_] != '>' || stack_.empty() || stack_.back().qname != qname) return false;
        ++pos_;
        return Close(pos_);
    }

    // Ends the innermost element, whose bytes end at `end`.
    bool Close(std::size_t end) {
        // The capture ends when the property element itself closes, at the depth where it began.
        if (capturing_ && stack_.size() == captureDepth_ + 1) {
            capturing_ = false;
            // A property with neither non-blank text nor a value attribute anywhere in it is
            // dropped, e.g. `<dc:rights/>`.
            if (hasText_) {
                // Rebuilt as the start tag's name, then the borrowed declarations, then the
                // remaining bytes verbatim. `<dc:rights>` under a Description whose dc was
                // declared on rdf:RDF becomes `<dc:rights xmlns:dc="…">…`.
                std::string xml(s_.substr(captureStart_, captureNameEnd_ - captureStart_));
                for (const std::string_view prefix : used_) {
                    // Declared on the property itself: its own bytes carry it.
                    bool own = false;
                    for (std::size_t i = captureScope_; i < captureOwn_; ++i) own = own || ns_[i].prefix == prefix;
                    const std::optional<std::string_view> uri = Lookup(prefix, captureScope_);
                    // Skipped: prefixes declared on the property itself, the implicit xml prefix,
                    // prefixes declared only deeper inside (their own bytes carry them), and an
                    // empty default namespace.
                    if (own || prefix == "xml" || !uri || (prefix.empty() && uri->empty())) continue;
                    Declare(&xml, prefix, *uri, QuoteOf(prefix, captureScope_));
                }
                xml.append(s_.substr(captureNameEnd_, end - captureNameEnd_));
                out_->properties.push_back({std::string(captureNs_), std::string(captureLocal_), std::move(xml)});
            }
        }
        // Drops the declarations this element introduced.
        ns_.resize(stack_.back().scope);
        stack_.pop_back();
        return true;
    }

    char QuoteOf(std::string_view prefix, std::size_t limit) const {
        for (std::size_t i = limit; i-- > 0;)
            if (ns_[i].prefix == prefix) return ns_[i].quote;
        return '"';
    }

    static void Declare(std::string* xml, std::string_view prefix, std::string_view uri, char quote) {
        xml->append(prefix.empty() ? " xmlns" : " xmlns:");
        xml->append(prefix);
        xml->append(1, '=').append(1, quote).append(uri).append(1, quote);
    }

    void KeepAttribute(const Attribute& a, std::string_view ns) {
        if (Taken(ns, a.local)) return;
        const std::string qname = std::string(a.prefix) + ":" + std::string(a.local);
        std::string xml = "<" + qname;
        // The URI is copied as written, with references unexpanded, so it needs the quote it was
        // written with.
        Declare(&xml, a.prefix, ns, QuoteOf(a.prefix, ns_.size()));
        xml += ">";
        xml.append(a.value);
        xml += "</" + qname + ">";
        out_->properties.push_back({std::string(ns), std::string(a.local), std::move(xml)});
    }

    // The first occurrence of a name wins, whether it came as an attribute or as an element.
    bool Taken(std::string_view ns, std::string_view name) const {
        return std::any_of(out_->properties.begin(), out_->properties.end(),
                           [&](const XmpProperty& p) { return p.ns == ns && p.name == name; });
    }

    // Each prefix is recorded once, in first-use order, which is the order Close declares them in.
    void Use(std::string_view prefix) {
        if (std::find(used_.begin(), used_.end(), prefix) == used_.end()) used_.push_back(prefix);
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    XmpRights* out_;
    std::vector<Declaration> ns_;
    std::vector<Open> stack_;
    bool capturing_ = false;
    bool hasText_ = false;
    std::size_t captureDepth_ = 0, captureStart_ = 0, captureNameEnd_ = 0, captureScope_ = 0, captureOwn_ = 0;
    std::string_view captureNs_, captureLocal_;
    std::vector<std::string_view> used_;
};

// Escapes only &, < and >, since the text goes into element content where quotes need no escaping.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

}  // namespace

bool XmpRights::HasCopyrightNotice() const {
    return std::any_of(properties.begin(), properties.end(),
                       [](const XmpProperty& p) { return p.ns == kDc && p.name == "rights"; });
}

XmpRights ReadXmpRights(const std::uint8_t* data, std::size_t size) {
    XmpRights rights;
    if (data == nullptr || size < sizeof kXmpHeader || std::memcmp(data, kXmpHeader, sizeof kXmpHeader) != 0)
        return rights;
    const std::uint8_t* packet = data + sizeof kXmpHeader;
    const std::size_t length = size - sizeof kXmpHeader;
    if (!IsUtf8(packet, length)) return rights;
    Parser parser(std::string_view(reinterpret_cast<const char*>(packet), length), &rights);
    // The result is all or nothing: any malformation discards every property already copied.
    if (!parser.Parse()) rights.properties.clear();
    return rights;
}

void AddXmpCopyright(XmpRights* rights, const std::string& text) {
    // The element declares dc itself; the rdf prefix relies on the declaration WriteXmpRights
    // places on rdf:RDF.
    rights->properties.push_back(
        {std::string(kDc), "rights",
         "<dc:rights xmlns:dc=\"" + std::string(kDc) + "\"><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
             Escaped(text) + "</rdf:li></rdf:Alt></dc:rights>"});
}

std::vector<std::uint8_t> WriteXmpRights(const XmpRights& rights) {
    std::vector<std::uint8_t> out;
    if (rights.empty()) return out;
    const std::string head = std::string(kXmpHeader, sizeof kXmpHeader) +
                             "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                             "<rdf:RDF xmlns:rdf=\"" + std::string(kRdf) + "\">\n"
                             "<rdf:Description rdf:about=\"\">\n";
    const std::string tail = "\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"r\"?>";
    std::string packet = head;
    for (const XmpProperty& p : rights.properties) {
        // A property that would push the payload past one segment is skipped, while later, smaller
        // ones may still fit; the 1 is its newline.
        if (packet.size() + p.xml.size() + 1 + tail.size() > kMaxPayload) continue;
        packet += p.xml;
        packet += '\n';
    }
    // When nothing fitted, no segment is written.
    if (packet.size() == head.size()) return out;
    // Drops the last newline, because the tail begins with its own.
    packet.pop_back();
    packet += tail;
    out.assign(packet.begin(), packet.end());
    return out;
}

}  // namespace zentavo
