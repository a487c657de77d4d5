// What a copy carries of its source's metadata: the photographer's name, credit, contact and
// copyright from EXIF, IPTC and XMP, nothing private, and a studio's notice where none was.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "metadata/colour_profile.h"
#include "batch/convert.h"
#include "metadata/exif_rights.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

using test::Bytes;
using test::ExifEntry;
using test::ExifRecipe;
using test::ExifText;
using test::ExtraMarker;
using test::IptcEntry;
using Strings = std::vector<std::string>;

// Every item a copy must not carry holds this word, so one search finds any that slipped through.
const std::string kPrivate = "SECRET";

Bytes Thumbnail() {
    test::JpegRecipe r;
    r.width = r.height = 16;
    r.markers.push_back({0xFE, Bytes{'T', 'H', 'U', 'M', 'B', '-', 'S', 'E', 'C', 'R', 'E', 'T'}});
    return test::MakeJpeg(r);
}

ExifEntry Raw(unsigned tag, unsigned type, const std::string& value) {
    return {tag, type, Bytes(value.begin(), value.end())};
}

// A camera's EXIF: the two kept fields among what cameras and editors write besides them.
ExifRecipe CameraExif(bool bigEndian, const std::string& artist, const std::string& copyright) {
    ExifRecipe r;
    r.bigEndian = bigEndian;
    r.ifd0 = {ExifText(0x010F, "MAKE-SECRET"), ExifText(0x0110, "MODEL-SECRET"), {0x0112, 3, {0, 6}},
              ExifText(0x0131, "SOFTWARE-SECRET"), ExifText(0x0132, "2026:01:01 DATE-SECRET"),
              ExifText(0x013B, artist), ExifText(0x8298, copyright)};
    r.exif = {ExifText(0x9003, "2026:01:01 CAPTURE-SECRET"), Raw(0x927C, 7, "MAKERNOTE-SECRET-0123456789"),
              ExifText(0xA430, "OWNER-SECRET"), ExifText(0xA431, "SERIAL-SECRET")};
    r.gps = {ExifText(0x0001, "N"), ExifText(0x0012, "GPS-SECRET")};
    r.thumbnail = Thumbnail();
    return r;
}

ExtraMarker Exif(const ExifRecipe& r) { return {0xE1, test::MakeExifBlock(r)}; }
ExtraMarker Iptc(const std::vector<IptcEntry>& d) { return {0xED, test::MakeIptcBlock(d, "THUMB-SECRET")}; }
ExtraMarker Xmp(const std::string& packet) { return {0xE1, test::MakeXmpBlock(packet)}; }

// An XMP packet as editors write it, around `properties` of one rdf:Description.
std::string Packet(const std::string& properties) {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"TOOLKIT-SECRET\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\"\n"
           "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
           "    xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\"\n"
           "    xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
           "    xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\"\n"
           "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
           "    xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"\n"
           "    xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"\n" +
           properties +
           "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n" + std::string(200, ' ') +
           "\n<?xpacket end=\"w\"?>";
}

// Every kept property in its usual form, among dropped ones.
const std::string kFullXmp = Packet(
    "    xmpRights:Marked=\"True\" photoshop:City=\"CITY-SECRET\"\n"
    "    xmpRights:WebStatement=\"https://studio.example/rights\">\n"
    "   <dc:creator><rdf:Seq><rdf:li>Chen Liu</rdf:li></rdf:Seq></dc:creator>\n"
    "   <dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">(c) Chen Liu &amp; Co</rdf:li></rdf:Alt></dc:rights>\n"
    "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">CAPTION-SECRET</rdf:li></rdf:Alt></dc:description>\n"
    "   <dc:subject><rdf:Bag><rdf:li>KEYWORD-SECRET</rdf:li></rdf:Bag></dc:subject>\n"
    "   <xmpRights:Owner><rdf:Bag><rdf:li>Chen Studio</rdf:li></rdf:Bag></xmpRights:Owner>\n"
    "   <xmpRights:UsageTerms><rdf:Alt><rdf:li xml:lang=\"x-default\">Web use only</rdf:li></rdf:Alt></xmpRights:UsageTerms>\n"
    "   <photoshop:Credit>Chen Credit</photoshop:Credit>\n"
    "   <photoshop:Source>Chen Archive</photoshop:Source>\n"
    "   <Iptc4xmpCore:CreatorContactInfo rdf:parseType=\"Resource\">\n"
    "    <Iptc4xmpCore:CiEmailWork>chen@studio.example</Iptc4xmpCore:CiEmailWork>\n"
    "   </Iptc4xmpCore:CreatorContactInfo>\n"
    "   <exif:GPSLatitude>31,14.5N GPS-SECRET</exif:GPSLatitude>\n"
    "   <xmpMM:History><rdf:Seq><rdf:li stEvt:action=\"saved\" stEvt:softwareAgent=\"HISTORY-SECRET\"/></rdf:Seq></xmpMM:History>\n"
    "   <Iptc4xmpExt:PersonInImage xmlns:Iptc4xmpExt=\"http://iptc.org/std/Iptc4xmpExt/2008-02-29/\">"
    "<rdf:Bag><rdf:li>PERSON-SECRET</rdf:li></rdf:Bag></Iptc4xmpExt:PersonInImage>\n"
    "   <mwg-rs:Regions xmlns:mwg-rs=\"http://www.metadataworkinggroup.com/schemas/regions/\">REGION-SECRET</mwg-rs:Regions>\n");

const std::vector<IptcEntry> kFullIptc = {
    {2, 5, "TITLE-SECRET"},       {2, 25, "KEYWORD-SECRET"},    {2, 55, "20260101"},
    {2, 80, "Li Si"},             {2, 80, "Wang Wu"},           {2, 85, "Photographer"},
    {2, 90, "CITY-SECRET"},       {2, 110, "Li Credit"},        {2, 115, "Li Archive"},
    {2, 116, "(c) Li Si"},        {2, 118, "li@studio.example"}, {2, 120, "CAPTION-SECRET"},
};

const std::string kUtf8Charset = "\x1B%G";
const std::string kLatin1Charset = "\x1B.A";  // ISO 8859-1 in ISO 2022
const std::string kStudio = "\xC2\xA9 2026 \xE5\x8C\x97\xE4\xBA\xAC\xE5\xBD\xB1\xE6\xA5\xBC";  // © 2026 北京影楼
const std::string kZhangSan = "\xE5\xBC\xA0\xE4\xB8\x89";                                   // 张三, UTF-8
const std::string kZhangSanGbk = "\xD5\xC5\xC8\xFD";                                        // 张三, GBK

// A Photoshop block as Photoshop writes one too large for a segment: consecutive APP13 segments,
// each with the header, the block's bytes cut at the offsets `cuts` (after the header).
std::vector<ExtraMarker> SplitPhotoshopBlock(const Bytes& block, std::vector<std::size_t> cuts) {
    const std::size_t header = 14;
    cuts.push_back(block.size() - header);
    std::vector<ExtraMarker> segments;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        Bytes segment(block.begin(), block.begin() + header);
        segment.insert(segment.end(), block.begin() + header + from, block.begin() + header + cut);
        segments.push_back({0xED, segment});
        from = cut;
    }
    return segments;
}

std::size_t OffsetAfter(const Bytes& bytes, const std::string& text) {
    return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) - bytes.begin()) +
           text.size();
}

struct MetadataCase {
    std::string name;
    std::vector<ExtraMarker> markers;
    CopySettings settings;
    // Texts that the copy's EXIF, XMP and IPTC segments hold; an empty list: no such segment.
    Strings exif, xmp, iptc;
    Strings absent;  // texts found nowhere in the copy (besides every private item)
};

void PrintTo(const MetadataCase& c, std::ostream* os) { *os << c.name; }

Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

std::vector<MetadataCase> Cases() {
    const ExifRecipe camera = CameraExif(false, "Zhang San", "(c) Zentavo Studio");
    ExifRecipe artistOnly;
    artistOnly.ifd0 = {ExifText(0x013B, kZhangSan)};
    ExifRecipe blank;  // as cameras leave the fields unset
    blank.ifd0 = {ExifText(0x013B, "          "), Raw(0x8298, 2, std::string(20, '\0'))};
    ExifRecipe privateOnly = CameraExif(true, "", "");
    privateOnly.ifd0.erase(privateOnly.ifd0.begin() + 5, privateOnly.ifd0.end());
    Bytes ifdOutside = test::MakeExifBlock(camera);
    ifdOutside[10] = ifdOutside[11] = ifdOutside[12] = 0xFF;  // IFD0 far beyond the block
    ExifRecipe valueOutside;  // Artist's value lies beyond the block; the short Copyright is in the entry
    valueOutside.ifd0 = {ExifText(0x013B, "Zhang San"), Raw(0x8298, 2, std::string("(c)\0", 4))};
    Bytes valueOutsideBlock = test::MakeExifBlock(valueOutside);
    valueOutsideBlock.resize(valueOutsideBlock.size() - 4);
    Bytes iptcRunsOff = test::MakeIptcBlock({{2, 80, "Li Si"}, {2, 116, "(c) Li Si"}});
    iptcRunsOff[iptcRunsOff.size() - 9 - 1] = 0xFF;  // the notice claims more bytes than its block has
    Bytes resourceRunsOff = test::MakeIptcBlock(kFullIptc);
    resourceRunsOff.resize(OffsetAfter(resourceRunsOff, "Wang Wu") + 3);
    // A 70 KB resource (a preview) before the IPTC one: the block takes two segments, cut inside
    // the preview. And a smaller block cut inside a dataset of the IPTC resource.
    const Bytes large = test::MakeIptcBlock(kFullIptc, "THUMB-SECRET" + std::string(70000, 'x'));
    const std::vector<ExtraMarker> cutInAResource = SplitPhotoshopBlock(large, {65533 - 14});
    const Bytes small = test::MakeIptcBlock(kFullIptc);
    const std::vector<ExtraMarker> cutInADataset = SplitPhotoshopBlock(small, {OffsetAfter(small, "Wang") - 14});
    const std::vector<ExtraMarker> threeSegments = SplitPhotoshopBlock(large, {30000, 65000});
    const std::vector<ExtraMarker> secondSegmentLost = {cutInAResource[0]};
    // Between the two parts: not a run, so the first part is a block cut short.
    const std::vector<ExtraMarker> partsApart = {cutInAResource[0], Exif(artistOnly), cutInAResource[1]};
    const CopySettings studio = {.copyright = kStudio};
    // No IPTC resource, the last one of odd size without its pad byte: nothing is lost.
    const std::string noPad = std::string("Photoshop 3.0\0" "8BIM\x03\xED\0\0\0\0\0\x03" "abc", 29);
    const Strings fullIptc = {"Li Si", "Wang Wu", "Photographer", "Li Credit", "Li Archive", "(c) Li Si",
                              "li@studio.example"};

    return {
        {"CameraExifLittleEndian", {Exif(camera)}, {}, {"II*", "Zhang San", "(c) Zentavo Studio"}, {}, {}, {}},
        {"CameraExifBigEndian", {Exif(CameraExif(true, "Zhang San", "(c) Zentavo Studio"))}, {},
         {std::string("MM\0*", 4), "Zhang San", "(c) Zentavo Studio"}, {}, {}, {}},
        {"IptcDatasets", {Iptc(kFullIptc)}, {}, {}, {},
         {"Li Si", "Wang Wu", "Photographer", "Li Credit", "Li Archive", "(c) Li Si", "li@studio.example"},
         {"20260101"}},
        {"XmpProperties", {Xmp(kFullXmp)}, {}, {},
         {"Chen Liu", "(c) Chen Liu &amp; Co", "xmpRights:Marked", "True", "https://studio.example/rights",
          "Chen Studio", "Web use only", "Chen Credit", "Chen Archive", "chen@studio.example"},
         {}, {}},
        {"XmpOtherPrefixesAndAttributes",
         {Xmp("<x:xmpmeta xmlns:x='adobe:ns:meta/' xmlns:d='http://purl.org/dc/elements/1.1/'>"
              "<r:RDF xmlns:r='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
              "<r:Description xmlns:ps='http://ns.adobe.com/photoshop/1.0/' ps:Credit='Zhou Credit'>"
              "<d:creator><r:Seq><r:li>Zhou Qi</r:li></r:Seq></d:creator>"
              "<d:title><r:Alt><r:li xml:lang='x-default'>TITLE-SECRET</r:li></r:Alt></d:title>"
              "</r:Description></r:RDF></x:xmpmeta>")},
         {}, {}, {"xmlns:d='http://purl.org/dc/elements/1.1/'", "<d:creator", "Zhou Qi", "Zhou Credit"}, {}, {}},
        {"ChineseText",
         {Exif(CameraExif(false, kZhangSan, kStudio)), Iptc({{1, 90, kUtf8Charset}, {2, 80, kZhangSan}}),
          Xmp(Packet("><dc:creator><rdf:Seq><rdf:li>" + kZhangSan + "</rdf:li></rdf:Seq></dc:creator>\n"))},
         {}, {kZhangSan, kStudio}, {kZhangSan}, {kUtf8Charset, kZhangSan}, {}},
        {"NothingKept",
         {Exif(privateOnly), Iptc({{2, 120, "CAPTION-SECRET"}}),
          Xmp(Packet("><dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">CAPTION-SECRET</rdf:li>"
                     "</rdf:Alt></dc:description>\n"))},
         {}, {}, {}, {}, {}},
        {"BlankFieldsAreNone", {Exif(blank)}, {.copyright = kStudio}, {kStudio}, {kStudio}, {kUtf8Charset, kStudio}, {}},
        // The studio's notice.
        {"CopyrightForASourceWithoutOne", {Exif(artistOnly)}, {.copyright = kStudio}, {kZhangSan, kStudio},
         {"<dc:rights", kStudio}, {kUtf8Charset, kStudio}, {}},
        {"AsciiCopyrightNeedsNoCharset", {}, {.copyright = "(c) Studio <A&B>"}, {"(c) Studio <A&B>"},
         {"(c) Studio &lt;A&amp;B&gt;"}, {"(c) Studio <A&B>"}, {kUtf8Charset}},
        {"SourceNoticeInXmpOnlyIsKept",
         {Exif(artistOnly),
          Xmp(Packet("><dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">(c) Original</rdf:li></rdf:Alt>"
                     "</dc:rights>\n"))},
         {.copyright = kStudio}, {kZhangSan}, {"(c) Original"}, {}, {kStudio}},
        {"SourceNoticeInIptcOnlyIsKept", {Iptc({{2, 116, "(c) Original"}})}, {.copyright = kStudio}, {}, {},
         {"(c) Original"}, {kStudio}},
        // GBK text without a declared character set stays as it is: declaring UTF-8 for the
        // notice would change what the By-line says.
        {"UndeclaredGbkIptcGetsNoUtf8Notice", {Iptc({{2, 80, kZhangSanGbk}})}, {.copyright = kStudio}, {kStudio},
         {kStudio}, {kZhangSanGbk}, {kUtf8Charset}},
        // In dataset order: the notice (2:116) comes before the Contact (2:118).
        {"NoticeGoesBeforeTheContact", {Iptc({{2, 80, "Li Si"}, {2, 118, "li@studio.example"}})},
         {.copyright = "(c) Studio"}, {"(c) Studio"}, {"(c) Studio"},
         {std::string("Li Si\x1C\x02\x74\x00\x0A(c) Studio\x1C\x02\x76\x00\x11li@studio.example", 42)}, {}},
        // A block that names another character set keeps it, and a UTF-8 notice cannot go in.
        {"OtherCharsetIsKeptAndGetsNoUtf8Notice", {Iptc({{1, 90, kLatin1Charset}, {2, 80, "Li Si"}})},
         {.copyright = kStudio}, {kStudio}, {kStudio}, {kLatin1Charset, "Li Si"}, {kUtf8Charset}},
        {"ProfileOnly", {Exif(camera), Iptc(kFullIptc), Xmp(kFullXmp)},
         {.metadata = MetadataPolicy::ProfileOnly, .copyright = kStudio}, {}, {}, {}, {kStudio}},
        // Damaged segments: what can be read safely is kept, the copy is made.
        {"ExifIfdOutsideTheBlock", {{0xE1, ifdOutside}, Iptc({{2, 80, "Li Si"}})}, {}, {}, {}, {"Li Si"}, {}},
        {"ExifValueOutsideTheBlock", {{0xE1, valueOutsideBlock}}, {}, {"(c)"}, {}, {}, {"Zhang San"}},
        {"ExifCutInTheHeader", {{0xE1, Cut(test::MakeExifBlock(camera), 12)}}, {}, {}, {}, {}, {}},
        {"IptcDatasetRunsOffTheBlock", {{0xED, iptcRunsOff}}, {}, {}, {}, {"Li Si"}, {"(c) Li Si"}},
        {"IptcResourceRunsOffTheSegment", {{0xED, resourceRunsOff}}, {}, {}, {}, {"Li Si", "Wang Wu"}, {"Photographer"}},
        // A block over several segments is one block, whole: the notice in it is the source's own.
        {"IptcBlockCutInsideAResource", cutInAResource, studio, {}, {}, fullIptc, {kStudio, "xxxx"}},
        {"IptcBlockCutInsideADataset", cutInADataset, studio, {}, {}, fullIptc, {kStudio}},
        {"IptcBlockInThreeSegments", threeSegments, studio, {}, {}, fullIptc, {kStudio}},
        // What lies beyond an unreadable part may be the source's notice: the studio's is not put
        // in its place, in none of the three.
        {"IptcBlockMissingItsSecondSegmentGetsNoNotice", secondSegmentLost, studio, {}, {}, {}, {kStudio}},
        {"IptcBlockPartsApartGetNoNotice", partsApart, studio, {kZhangSan}, {}, {}, {kStudio, "Li Si"}},
        {"IptcResourceRunningOffGetsNoNotice", {{0xED, resourceRunsOff}}, studio, {}, {}, {"Li Si", "Wang Wu"},
         {kStudio}},
        {"IptcBlockWithoutItsLastPadByteGetsTheNotice", {{0xED, Bytes(noPad.begin(), noPad.end())}}, studio, {kStudio},
         {kStudio}, {kUtf8Charset, kStudio}, {}},
        {"IptcDatasetRunningOffGetsNoNotice", {{0xED, iptcRunsOff}}, studio, {}, {}, {"Li Si"}, {kStudio}},
        {"XmpCutShort", {Exif(camera), Xmp(kFullXmp.substr(0, kFullXmp.size() / 2))}, {},
         {"Zhang San", "(c) Zentavo Studio"}, {}, {}, {"Chen"}},
        {"XmpWithADocumentType",
         {Xmp("<!DOCTYPE x:xmpmeta [<!ENTITY e \"Chen\">]>" + kFullXmp.substr(kFullXmp.find("<x:xmpmeta")))}, {},
         {}, {}, {}, {"Chen"}},
        {"XmpEndTagsCrossed", {Xmp(Packet("><dc:creator><rdf:Seq><rdf:li>Chen Liu</rdf:Seq></rdf:li></dc:creator>\n"))},
         {}, {}, {}, {}, {"Chen Liu"}},
        {"XmpNotUtf8", {Xmp(Packet("><photoshop:Credit>\xB3\xC2 Liu</photoshop:Credit>\n"))}, {}, {}, {}, {}, {"Liu"}},
        {"XmpOverlongUtf8", {Xmp(Packet("><photoshop:Credit>Liu \xC0\xAF Chen</photoshop:Credit>\n"))}, {}, {}, {},
         {}, {"Liu"}},
        // A blank attribute is a field left unset: no notice of the source's, so the studio's goes in.
        {"XmpBlankAttributeIsNone", {Xmp(Packet("    dc:rights=\"\" photoshop:Credit=\"Chen Credit\">\n"))},
         {.copyright = kStudio}, {kStudio}, {"Chen Credit", kStudio}, {kUtf8Charset, kStudio}, {"dc:rights=\"\""}},
        // A value written as a resource (a URI) is kept as written, at the top and inside a property.
        {"XmpResourceForm",
         {Xmp(Packet("><xmpRights:WebStatement rdf:resource=\"https://studio.example/terms?a=1&amp;b=2\"/>\n"
                     "   <xmpRights:Owner><rdf:Bag><rdf:li rdf:resource=\"https://chen.example/\"/></rdf:Bag>"
                     "</xmpRights:Owner>\n"
                     "   <xmpMM:DerivedFrom rdf:resource=\"DERIVED-SECRET\"/>\n"
                     "   <dc:rights rdf:resource=\"https://studio.example/notice\"/>\n"))},
         studio, {},
         {"<xmpRights:WebStatement", "rdf:resource=\"https://studio.example/terms?a=1&amp;b=2\"/>",
          "<rdf:li rdf:resource=\"https://chen.example/\"/>", "<dc:rights", "rdf:resource=\"https://studio.example/notice\"/>",
          "xmlns:rdf="},
         {}, {kStudio}},
        // A blank resource is a field left unset.
        {"XmpBlankResourceIsNone", {Xmp(Packet("><dc:rights rdf:resource=\"\"/>\n"))}, studio, {kStudio}, {kStudio},
         {kUtf8Charset, kStudio}, {"rdf:resource"}},
        // Kept names count only at the top level of the description, not inside another property.
        {"XmpKeptNamesInsideOtherPropertiesAreDropped",
         {Xmp(Packet("><xmpMM:DerivedFrom rdf:parseType=\"Resource\">"
                     "<photoshop:Credit>DERIVED-SECRET</photoshop:Credit></xmpMM:DerivedFrom>\n"
                     "   <xmpMM:Ingredients><rdf:Bag><rdf:li><rdf:Description photoshop:Source=\"INGREDIENT-SECRET\">"
                     "<dc:creator><rdf:Seq><rdf:li>INGREDIENT-SECRET</rdf:li></rdf:Seq></dc:creator>"
                     "</rdf:Description></rdf:li></rdf:Bag></xmpMM:Ingredients>\n"
                     "   <photoshop:Credit>Chen Credit</photoshop:Credit>\n"))},
         {}, {}, {"Chen Credit"}, {}, {"<dc:creator", "photoshop:Source"}},
    };
}

bool Contains(const Bytes& bytes, const std::string& text) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()).find(text) != std::string_view::npos;
}

bool StartsWith(const Bytes& bytes, const std::string& text) {
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

// The tags of IFD0 of an EXIF payload, and whether another IFD (a thumbnail's) follows it.
std::vector<unsigned> Ifd0Tags(const Bytes& exif, bool* linked) {
    const bool big = exif[6] == 'M';
    auto u16 = [&](std::size_t at) { return big ? exif[at] << 8 | exif[at + 1] : exif[at + 1] << 8 | exif[at]; };
    auto u32 = [&](std::size_t at) {
        return big ? unsigned(u16(at)) << 16 | unsigned(u16(at + 2)) : unsigned(u16(at + 2)) << 16 | unsigned(u16(at));
    };
    const std::size_t ifd = 6 + u32(10);
    std::vector<unsigned> tags;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) tags.push_back(u16(ifd + 2 + 12 * i));
    *linked = u32(ifd + 2 + 12 * count) != 0;
    return tags;
}

class MetadataTest : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(MetadataTest, CopyHoldsTheKeptItemsAndNothingPrivate) {
    const MetadataCase& c = GetParam();
    test::JpegRecipe recipe;
    recipe.width = 80;
    recipe.height = 60;
    recipe.icc = Bytes(600, 7);
    recipe.markers = c.markers;
    const Bytes source = test::MakeJpeg(recipe);
    Bytes copy;
    ConvertOptions options;
    options.copy = c.settings;
    const Status status = ConvertJpegBytes(source.data(), source.size(), 40, options, &copy);
    ASSERT_TRUE(status.ok()) << status.Reason();
    test::Decoded decoded;
    ASSERT_TRUE(test::DecodeJpeg(copy, &decoded));
    EXPECT_EQ(std::max(decoded.width, decoded.height), 40);
    EXPECT_EQ(decoded.icc, recipe.icc);

    EXPECT_FALSE(Contains(copy, kPrivate)) << "a private item was carried into the copy";
    for (const std::string& text : c.absent) EXPECT_FALSE(Contains(copy, text)) << text;
    Bytes exif, xmp, iptc;
    for (const ExtraMarker& m : decoded.markers) {
        Bytes* slot = m.code == 0xED                                                     ? &iptc
                      : m.code == 0xE1 && StartsWith(m.payload, std::string("Exif\0\0", 6)) ? &exif
                      : m.code == 0xE1 && StartsWith(m.payload, "http://ns.adobe.com/xap/1.0/") ? &xmp
                      : nullptr;
        if (m.code != 0xE1 && m.code != 0xED) continue;
        ASSERT_NE(slot, nullptr) << "unexpected segment";
        EXPECT_TRUE(slot->empty()) << "two segments of one kind";
        *slot = m.payload;
    }
    for (const auto& [name, segment, texts] : {std::tuple{"EXIF", &exif, &c.exif}, std::tuple{"XMP", &xmp, &c.xmp},
                                               std::tuple{"IPTC", &iptc, &c.iptc}}) {
        EXPECT_EQ(segment->empty(), texts->empty()) << name;
        for (const std::string& text : *texts) EXPECT_TRUE(Contains(*segment, text)) << name << " lacks " << text;
    }
    if (!exif.empty()) {
        bool linked = true;
        // Artist, Copyright, the resolution and chroma siting that readers require, the Exif IFD.
        const std::set<unsigned> allowed = {0x013B, 0x8298, 0x011A, 0x011B, 0x0128, 0x0213, 0x8769};
        for (const unsigned tag : Ifd0Tags(exif, &linked)) EXPECT_EQ(allowed.count(tag), 1u) << tag;
        EXPECT_FALSE(linked) << "an IFD1 follows";
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, MetadataTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// ---- the colour space -----------------------------------------------------------------------------

// A camera's EXIF that names its colour space: ColorSpace in the Exif IFD and, when `index` is
// given, the DCF interoperability index in an Interop IFD.
ExifRecipe ColourExif(unsigned colourSpace, const std::string& index, bool bigEndian = false) {
    ExifRecipe r;
    r.bigEndian = bigEndian;
    r.ifd0 = {ExifText(0x0110, "MODEL-SECRET")};
    r.exif = {ExifText(0x9003, "2026:01:01 CAPTURE-SECRET"),
              {0xA001, 3, {static_cast<unsigned char>(colourSpace >> 8), static_cast<unsigned char>(colourSpace & 0xFF)}}};
    if (!index.empty()) r.interop = {ExifText(0x0001, index), Raw(0x0002, 7, "0100")};
    return r;
}

// `r` with its interoperability index written as exactly `bytes` (an ASCII field of that count).
ExifRecipe IndexBytes(ExifRecipe r, const std::string& bytes) {
    r.interop[0] = Raw(0x0001, 2, bytes);
    return r;
}

struct ColourCase {
    std::string name;
    ExifRecipe exif;
    Bytes icc;       // the source's own profile
    int components;  // of the source
    CopySettings settings;
    bool adobeProfile;         // the copy carries the profile we make, else the source's (or none)
    int colourSpace;           // ColorSpace of the copy's EXIF; 0: no EXIF
    std::string interopIndex;  // its interoperability index
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourSpaceTest : public ::testing::TestWithParam<ColourCase> {};

// A camera set to Adobe RGB writes no profile; the copy gets one, or every viewer would show it
// as sRGB, dull. The ColorSpace of every source stays in the copy's EXIF.
TEST_P(ColourSpaceTest, CopyKeepsTheColourSpaceAndGetsAProfileWhereNeeded) {
    const ColourCase& c = GetParam();
    test::JpegRecipe recipe;
    recipe.width = 80;
    recipe.height = 60;
    recipe.components = c.components;
    recipe.icc = c.icc;
    recipe.markers = {Exif(c.exif)};
    const Bytes source = test::MakeJpeg(recipe);
    Bytes copy;
    ConvertOptions options;
    options.copy = c.settings;
    const Status status = ConvertJpegBytes(source.data(), source.size(), 40, options, &copy);
    ASSERT_TRUE(status.ok()) << status.Reason();
    test::Decoded decoded;
    ASSERT_TRUE(test::DecodeJpeg(copy, &decoded));
    EXPECT_EQ(decoded.icc, c.adobeProfile ? AdobeRgbCompatibleProfile() : c.icc);
    EXPECT_FALSE(Contains(copy, kPrivate)) << "a private item was carried into the copy";
    Bytes exif;
    for (const ExtraMarker& m : decoded.markers)
        if (m.code == 0xE1 && StartsWith(m.payload, std::string("Exif\0\0", 6))) exif = m.payload;
    ASSERT_EQ(exif.empty(), c.colourSpace == 0);
    if (exif.empty()) return;
    const ExifRights read = ReadExifRights(exif.data(), exif.size());
    EXPECT_EQ(read.bigEndian, c.exif.bigEndian);
    EXPECT_EQ(read.colourSpace, std::optional<unsigned>(unsigned(c.colourSpace)));
    EXPECT_EQ(read.interopIndex, c.interopIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ColourSpaceTest,
    ::testing::Values(
        ColourCase{"AdobeRgbCamera", ColourExif(0xFFFF, "R03"), {}, 3, {}, true, 0xFFFF, "R03"},
        ColourCase{"AdobeRgbCameraBigEndian", ColourExif(0xFFFF, "R03", true), {}, 3, {}, true, 0xFFFF, "R03"},
        ColourCase{"AdobeRgbWithItsOwnProfile", ColourExif(0xFFFF, "R03"), Bytes(600, 7), 3, {}, false, 0xFFFF, "R03"},
        ColourCase{"SrgbCamera", ColourExif(1, "R98"), {}, 3, {}, false, 1, "R98"},
        ColourCase{"SrgbWithoutIndex", ColourExif(1, ""), {}, 3, {}, false, 1, ""},
        // The index of a DCF thumbnail file is kept as the camera wrote it.
        ColourCase{"ThumbnailIndex", ColourExif(1, "THM"), {}, 3, {}, false, 1, "THM"},
        // Uncalibrated alone says nothing of which space; an index against the ColorSpace is
        // taken for a mistake, not for Adobe RGB.
        ColourCase{"UncalibratedWithoutIndex", ColourExif(0xFFFF, ""), {}, 3, {}, false, 0xFFFF, ""},
        ColourCase{"SrgbMarkedR03", ColourExif(1, "R03"), {}, 3, {}, false, 1, "R03"},
        ColourCase{"UnknownIndexLeftOut", ColourExif(0xFFFF, "X99"), {}, 3, {}, false, 0xFFFF, ""},
        // The index as cameras write it besides the usual four bytes: without its NUL, or with
        // more NULs (then the value lies outside the entry); the copy gets the usual form.
        ColourCase{"AdobeRgbIndexWithoutNul", IndexBytes(ColourExif(0xFFFF, "R03"), "R03"), {}, 3, {}, true, 0xFFFF, "R03"},
        ColourCase{"AdobeRgbIndexWithTwoNuls", IndexBytes(ColourExif(0xFFFF, "R03"), {"R03\0\0", 5}), {}, 3, {}, true,
                   0xFFFF, "R03"},
        ColourCase{"AdobeRgbIndexWithTwoNulsBigEndian", IndexBytes(ColourExif(0xFFFF, "R03", true), {"R03\0\0", 5}), {},
                   3, {}, true, 0xFFFF, "R03"},
        ColourCase{"SrgbIndexWithoutNul", IndexBytes(ColourExif(1, "R98"), "R98"), {}, 3, {}, false, 1, "R98"},
        ColourCase{"ShortIndexLeftOut", IndexBytes(ColourExif(0xFFFF, "R03"), "R0"), {}, 3, {}, false, 0xFFFF, ""},
        ColourCase{"IndexWithMoreCharactersLeftOut", IndexBytes(ColourExif(0xFFFF, "R03"), "R03X\0"), {}, 3, {}, false,
                   0xFFFF, ""},
        // An RGB profile does not fit a grey picture.
        ColourCase{"GreyAdobeRgb", ColourExif(0xFFFF, "R03"), {}, 1, {}, false, 0xFFFF, "R03"},
        // The profile is colour, not metadata: it is there when only the profile is kept.
        ColourCase{"ProfileOnly", ColourExif(0xFFFF, "R03"), {}, 3, {.metadata = MetadataPolicy::ProfileOnly}, true, 0, ""}),
    [](const auto& info) { return info.param.name; });

#ifndef _WIN32  // exiftool and a POSIX shell are on the Linux machines only
// The text a shell command prints on stdout.
std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return text;
}

// A reader no one here wrote finds the kept items where the formats put them, with no complaint
// about the segments, in copies made by the program as users run it.
TEST(MetadataReadByOthersTest, ExiftoolReadsTheKeptItemsAndTheStudioNotice) {
    ASSERT_FALSE(Output("command -v exiftool").empty()) << "exiftool (Debian libimage-exiftool-perl) is needed";
    test::TempDir dir;
    test::JpegRecipe recipe;
    recipe.width = 120;
    recipe.height = 90;
    recipe.markers = {Exif(CameraExif(true, kZhangSan, "(c) Zentavo Studio")),
                      Iptc({{1, 90, kUtf8Charset}, {2, 80, kZhangSan}, {2, 110, "Li Credit"}, {2, 120, "CAPTION-SECRET"}}),
                      Xmp(kFullXmp)};
    test::WriteFileBytes(dir.WriteFile("S/full.jpg", ""), test::MakeJpeg(recipe));
    ExifRecipe artistOnly;
    artistOnly.ifd0 = {ExifText(0x013B, kZhangSan), ExifText(0x0110, "MODEL-SECRET")};
    recipe.markers = {Exif(artistOnly)};
    test::WriteFileBytes(dir.WriteFile("S/bare.jpg", ""), test::MakeJpeg(recipe));
    recipe.markers = {Exif(ColourExif(0xFFFF, "R03", true))};
    test::WriteFileBytes(dir.WriteFile("S/adobe.jpg", ""), test::MakeJpeg(recipe));
    recipe.markers = {Exif(ColourExif(1, "R98"))};
    test::WriteFileBytes(dir.WriteFile("S/srgb.jpg", ""), test::MakeJpeg(recipe));
    ASSERT_EQ(std::system(("'" ZENTAVO_SHRINK_PATH "' --copyright '" + kStudio + "' '" + dir / "S" + "' >/dev/null 2>&1").c_str()), 0);

    // -validate adds a Warning line for anything it finds amiss in the structure of the file.
    const std::string exiftool = "exiftool -q -a -G1 -s -validate -warning -all -charset iptc=utf8 ";
    const std::string full = Output(exiftool + "'" + dir / "1000/S/full.jpg" + "'");
    const std::string bare = Output(exiftool + "'" + dir / "1000/S/bare.jpg" + "'");
    const std::string adobe = Output(exiftool + "'" + dir / "1000/S/adobe.jpg" + "'");
    const std::string srgb = Output(exiftool + "'" + dir / "1000/S/srgb.jpg" + "'");
    for (const std::string* listing : {&full, &bare, &adobe, &srgb}) {
        EXPECT_EQ(listing->find("Warning"), std::string::npos) << *listing;
        EXPECT_EQ(listing->find("Error"), std::string::npos) << *listing;
        EXPECT_EQ(listing->find("SECRET"), std::string::npos) << *listing;
        EXPECT_EQ(listing->find("Orientation"), std::string::npos) << *listing;
        EXPECT_EQ(listing->find("GPS"), std::string::npos) << *listing;
    }
    const auto has = [](const std::string& listing, const std::string& group, const std::string& tag,
                        const std::string& value) {
        const std::size_t at = listing.find("[" + group + "]");
        const std::size_t line = listing.find(" " + tag + " ", at);
        return at != std::string::npos && line != std::string::npos &&
               listing.compare(listing.find(": ", line) + 2, value.size() + 1, value + "\n") == 0;
    };
    for (const auto& [group, tag, value] :
         {std::tuple<std::string, std::string, std::string>{"IFD0", "Artist", kZhangSan},
          {"IFD0", "Copyright", "(c) Zentavo Studio"}, {"IPTC", "By-line", kZhangSan}, {"IPTC", "Credit", "Li Credit"},
          {"XMP-dc", "Creator", "Chen Liu"}, {"XMP-dc", "Rights", "(c) Chen Liu & Co"},
          {"XMP-xmpRights", "Marked", "True"}, {"XMP-xmpRights", "Owner", "Chen Studio"},
          {"XMP-xmpRights", "UsageTerms", "Web use only"},
          {"XMP-xmpRights", "WebStatement", "https://studio.example/rights"},
          {"XMP-photoshop", "Credit", "Chen Credit"}, {"XMP-photoshop", "Source", "Chen Archive"},
          {"XMP-iptcCore", "CreatorWorkEmail", "chen@studio.example"}})
        EXPECT_TRUE(has(full, group, tag, value)) << group << ":" << tag << "\n" << full;
    // The source without a notice gets the studio's in all three.
    for (const auto& [group, tag] : {std::pair<std::string, std::string>{"IFD0", "Copyright"},
                                     {"XMP-dc", "Rights"}, {"IPTC", "CopyrightNotice"}})
        EXPECT_TRUE(has(bare, group, tag, kStudio)) << group << ":" << tag << "\n" << bare;
    EXPECT_TRUE(has(bare, "IFD0", "Artist", kZhangSan)) << bare;
    // The colour space as cameras mark it, and for Adobe RGB the profile we make.
    for (const auto& [group, tag, value] :
         {std::tuple<std::string, std::string, std::string>{"ExifIFD", "ColorSpace", "Uncalibrated"},
          {"InteropIFD", "InteropIndex", "R03 - DCF option file (Adobe RGB)"},
          {"ICC-header", "ColorSpaceData", "RGB"}, {"ICC-header", "ProfileConnectionSpace", "XYZ"},
          {"ICC-header", "ProfileClass", "Display Device Profile"},
          {"ICC_Profile", "ProfileDescription", "Compatible with Adobe RGB (1998)"},
          {"ICC_Profile", "RedMatrixColumn", "0.60974 0.31111 0.01947"},
          {"ICC_Profile", "MediaWhitePoint", "0.95045 1 1.08905"}})
        EXPECT_TRUE(has(adobe, group, tag, value)) << group << ":" << tag << "\n" << adobe;
    EXPECT_TRUE(has(srgb, "ExifIFD", "ColorSpace", "sRGB")) << srgb;
    EXPECT_EQ(srgb.find("ICC"), std::string::npos) << srgb;
}
#endif

}  // namespace
}  // namespace zentavo
