// The Adobe RGB (1998)-compatible profile a copy gets when its camera wrote none: a well-formed
// ICC profile whose colorants, white and curve are those of the published colour space.
#include "metadata/colour_profile.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zentavo {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t U32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::string Signature(const Bytes& b, std::size_t at) { return std::string(b.begin() + long(at), b.begin() + long(at) + 4); }

double S15Fixed16(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)) / 65536.0; }

struct TagData {
    std::size_t offset = 0, size = 0;
};

// The header's fields and the tag table, each entry checked to lie inside the profile, on a
// four-byte boundary, and to start with a type signature followed by four zero bytes.
std::map<std::string, TagData> ReadTagTable(const Bytes& profile) {
    std::map<std::string, TagData> tags;
    const std::uint32_t count = U32(profile, 128);
    EXPECT_LE(128 + 4 + 12 * std::size_t(count), profile.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 132 + 12 * std::size_t(i);
        const std::string signature = Signature(profile, entry);
        const TagData data{U32(profile, entry + 4), U32(profile, entry + 8)};
        EXPECT_EQ(tags.count(signature), 0u) << signature << " twice";
        EXPECT_EQ(data.offset % 4, 0u) << signature;
        EXPECT_GE(data.offset, 132 + 12 * std::size_t(count)) << signature;
        EXPECT_GE(data.size, 12u) << signature;
        EXPECT_LE(data.offset + data.size, profile.size()) << signature;
        if (data.offset + data.size > profile.size() || data.size < 12) continue;
        EXPECT_EQ(U32(profile, data.offset + 4), 0u) << signature << ": reserved bytes";
        tags[signature] = data;
    }
    return tags;
}

TEST(AdobeRgbProfileTest, HeaderAndTagTableAreWellFormed) {
    const Bytes profile = AdobeRgbCompatibleProfile();
    ASSERT_GE(profile.size(), 132u);
    EXPECT_EQ(U32(profile, 0), profile.size());
    EXPECT_EQ(profile.size() % 4, 0u);
    EXPECT_EQ(U32(profile, 8), 0x02100000u) << "version 2.1";
    EXPECT_EQ(Signature(profile, 12), "mntr");
    EXPECT_EQ(Signature(profile, 16), "RGB ");
    EXPECT_EQ(Signature(profile, 20), "XYZ ");
    EXPECT_EQ(Signature(profile, 36), "acsp");
    // The illuminant of the connection space is D50 exactly as ICC writes it.
    EXPECT_EQ(U32(profile, 68), 0x0000F6D6u);
    EXPECT_EQ(U32(profile, 72), 0x00010000u);
    EXPECT_EQ(U32(profile, 76), 0x0000D32Du);
    for (std::size_t at = 100; at < 128; ++at) EXPECT_EQ(profile[at], 0) << "reserved byte " << at;

    const std::map<std::string, TagData> tags = ReadTagTable(profile);
    const std::map<std::string, std::string> types = {{"desc", "desc"}, {"cprt", "text"}, {"wtpt", "XYZ "},
                                                      {"rXYZ", "XYZ "}, {"gXYZ", "XYZ "}, {"bXYZ", "XYZ "},
                                                      {"rTRC", "curv"}, {"gTRC", "curv"}, {"bTRC", "curv"}};
    EXPECT_EQ(tags.size(), types.size());
    for (const auto& [tag, type] : types) {
        ASSERT_EQ(tags.count(tag), 1u) << tag << " is missing";
        EXPECT_EQ(Signature(profile, tags.at(tag).offset), type) << tag;
    }
    // The description: its ASCII count includes the NUL, and the text is what viewers show.
    const TagData desc = tags.at("desc");
    const std::uint32_t length = U32(profile, desc.offset + 8);
    EXPECT_EQ(desc.size, 12 + length + 4 + 4 + 2 + 1 + 67);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&profile[desc.offset + 12])), "Compatible with Adobe RGB (1998)");
    EXPECT_EQ(profile[desc.offset + 12 + length - 1], 0);
    EXPECT_EQ(AdobeRgbCompatibleProfile(), profile) << "the same bytes every time";
}

// Values in the publications of the space, adapted to D50 with Bradford as colour references
// list them, to four decimals; our own rounding to s15Fixed16 and the PCS white of ICC
// (0.9642, 1, 0.8249) keep within 0.0005 of them.
TEST(AdobeRgbProfileTest, ColorantsWhiteAndCurveAreThoseOfTheSpace) {
    const Bytes profile = AdobeRgbCompatibleProfile();
    const std::map<std::string, TagData> tags = ReadTagTable(profile);
    const auto xyz = [&](const char* tag, int i) { return S15Fixed16(profile, tags.at(tag).offset + 8 + 4 * i); };
    const std::map<std::string, std::vector<double>> expected = {
        {"rXYZ", {0.6097, 0.3111, 0.0195}},
        {"gXYZ", {0.2053, 0.6257, 0.0609}},
        {"bXYZ", {0.1492, 0.0632, 0.7448}},
        {"wtpt", {0.9505, 1.0000, 1.0891}},  // D65, the space's own white
    };
    for (const auto& [tag, values] : expected)
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz(tag.c_str(), i), values[i], 0.0005) << tag << " " << i;
    // The adapted colorants add up to the connection space's white: RGB white maps to D50.
    const double white[3] = {0.9642, 1.0, 0.8249};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(xyz("rXYZ", i) + xyz("gXYZ", i) + xyz("bXYZ", i), white[i], 0.0001) << i;
    // One pure power curve of 563/256, shared by the three channels.
    const TagData red = tags.at("rTRC");
    EXPECT_EQ(red.size, 14u);
    EXPECT_EQ(U32(profile, red.offset + 8), 1u);
    EXPECT_EQ(profile[red.offset + 12] << 8 | profile[red.offset + 13], 563);
    for (const char* other : {"gTRC", "bTRC"}) {
        EXPECT_EQ(tags.at(other).offset, red.offset) << other;
        EXPECT_EQ(tags.at(other).size, red.size) << other;
    }
}

}  // namespace
}  // namespace zentavo
