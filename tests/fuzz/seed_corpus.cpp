// Writes the fuzz seed corpus: small synthetic JPEGs covering the shapes of file the conversion
// meets (baseline, progressive, grey, CMYK, sampling variants, restart markers, EXIF with each
// orientation, ICC, comments, stray bytes between markers, extreme aspect ratios).
// Usage: make_seed_corpus FOLDER   (the folder must exist)
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "support/bad_input_files.h"
#include "support/test_jpeg.h"

namespace {

using zentavo::test::Bytes;
using zentavo::test::JpegRecipe;

struct Seed {
    std::string name;
    Bytes bytes;
};

JpegRecipe Colour(int width, int height) {
    JpegRecipe r;
    r.width = width;
    r.height = height;
    r.quality = 85;
    return r;
}

JpegRecipe WithComponents(JpegRecipe r, int components) {
    r.components = components;
    return r;
}

// A few hundred bytes shaped like an ICC header; the conversion carries the bytes, not their meaning.
Bytes FakeIcc() {
    Bytes icc(560);
    for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<unsigned char>(i * 7);
    const char sig[] = "acsp";
    for (int i = 0; i < 4; ++i) icc[36 + i] = static_cast<unsigned char>(sig[i]);
    return icc;
}

// Inserts junk bytes right before the second marker after SOI, as some cameras do.
Bytes WithStrayBytes(Bytes jpeg) {
    // SOI is 2 bytes, APP0 (JFIF) is 2 + its length; the stray bytes go after it.
    const std::size_t app0End = 4 + ((std::size_t(jpeg[4]) << 8) | jpeg[5]);
    jpeg.insert(jpeg.begin() + static_cast<long>(app0End), {0x00, 0x12, 0x34, 0x00});
    return jpeg;
}

std::vector<Seed> MakeSeeds() {
    std::vector<Seed> seeds;
    auto add = [&](std::string name, const JpegRecipe& r) { seeds.push_back({std::move(name), MakeJpeg(r)}); };

    add("baseline-420", Colour(64, 48));
    JpegRecipe r = Colour(48, 40);
    r.hSamp = 1; r.vSamp = 1;
    add("baseline-444", r);
    r.hSamp = 2; r.vSamp = 1;
    add("baseline-422", r);
    r.hSamp = 1; r.vSamp = 2;
    add("baseline-440", r);
    r = Colour(64, 48);
    r.progressive = true;
    add("progressive-420", r);
    add("grey", WithComponents(Colour(40, 30), 1));
    r = WithComponents(Colour(40, 30), 1);
    r.progressive = true;
    add("grey-progressive", r);
    add("cmyk", WithComponents(Colour(32, 24), 4));
    r = WithComponents(Colour(32, 24), 4);
    r.progressive = true;
    add("cmyk-progressive", r);
    r = Colour(64, 64);
    r.restartRows = 1;
    add("restart-colour", r);
    r = WithComponents(Colour(64, 40), 1);
    r.restartRows = 2;
    add("restart-grey", r);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        r = Colour(40, 24);
        r.markers.push_back({0xE1, zentavo::test::MakeExif(orientation, orientation == 6)});
        add("exif-orientation-" + std::to_string(orientation), r);
    }
    r = Colour(48, 32);
    r.icc = FakeIcc();
    add("icc", r);
    r = Colour(32, 32);
    r.markers.push_back({0xFE, Bytes{'s', 't', 'u', 'd', 'i', 'o'}});
    add("comment", r);
    seeds.push_back({"stray-bytes", WithStrayBytes(MakeJpeg(Colour(32, 24)))});
    add("one-pixel", Colour(1, 1));
    add("wide-line", Colour(2000, 3));
    add("tall-line", WithComponents(Colour(3, 900), 1));
    r = Colour(33, 17);
    r.quality = 100;
    r.hSamp = 1; r.vSamp = 1;
    add("odd-size-q100", r);
    r = Colour(120, 90);
    r.quality = 10;
    add("low-quality", r);

    // Metadata: whole photos carrying each kind, and the bare payloads for the readers.
    zentavo::test::ExifRecipe exif;
    exif.ifd0 = {zentavo::test::ExifText(0x013B, "Zhang San"), zentavo::test::ExifText(0x8298, "(c) Studio")};
    exif.gps = {zentavo::test::ExifText(0x0012, "WGS-84")};
    exif.thumbnail = MakeJpeg(Colour(8, 8));
    const Bytes exifLittle = zentavo::test::MakeExifBlock(exif);
    exif.bigEndian = true;
    const Bytes exifBig = zentavo::test::MakeExifBlock(exif);
    const Bytes iptc = zentavo::test::MakeIptcBlock(
        {{1, 90, "\x1B%G"}, {2, 80, "Li Si"}, {2, 116, "(c) Li Si"}, {2, 120, "caption"}}, "thumb");
    const Bytes xmp = zentavo::test::MakeXmpBlock(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' "
        "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' photoshop:Credit='Credit &amp; Co'>"
        "<dc:creator><rdf:Seq><rdf:li>Chen</rdf:li></rdf:Seq></dc:creator>"
        "<dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>(c) Chen</rdf:li></rdf:Alt></dc:rights>"
        "<Iptc4xmpCore:CreatorContactInfo xmlns:Iptc4xmpCore='http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/' "
        "rdf:parseType='Resource'><Iptc4xmpCore:CiEmailWork>c@x</Iptc4xmpCore:CiEmailWork>"
        "</Iptc4xmpCore:CreatorContactInfo><dc:subject><rdf:Bag><rdf:li>k</rdf:li></rdf:Bag></dc:subject>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>");
    r = Colour(40, 30);
    r.markers = {{0xE1, exifBig}, {0xE1, xmp}, {0xED, iptc}};
    add("metadata-all", r);
    seeds.push_back({"payload-exif-ii", exifLittle});
    seeds.push_back({"payload-exif-mm", exifBig});
    seeds.push_back({"payload-iptc", iptc});
    seeds.push_back({"payload-xmp", xmp});

    // Hostile shapes: huge declared sizes with almost no data, cut and damaged entropy data.
    namespace bad = zentavo::test::badinput;
    for (const bool progressive : {false, true}) {
        const std::string kind = progressive ? "progressive" : "baseline";
        const Bytes photo = bad::Photo(progressive);
        seeds.push_back({"declares-65500-" + kind, bad::DeclareSize(photo, 65500, 65500)});
        seeds.push_back({"declares-12000x9000-" + kind, bad::DeclareSize(photo, 12000, 9000)});
        seeds.push_back({"cut-" + kind, bad::CutAt(photo, 60)});
        seeds.push_back({"damaged-" + kind, bad::OverwriteEntropy(photo)});
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<Seed> seeds = MakeSeeds();
        for (const Seed& seed : seeds)
            zentavo::test::WriteFileBytes(std::string(argv[1]) + "/" + seed.name + ".jpg", seed.bytes);
        std::printf("%zu seeds written to %s\n", seeds.size(), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seed_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
