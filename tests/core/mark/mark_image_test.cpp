// Decoding the mark's image: every PNG form a logo comes in (real files of the PngSuite and
// pictures written here), JPEG marks, and files that are neither, damaged or too large.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mark/mark.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"

namespace zentavo {
namespace {

using test::Bytes;

Bytes Suite(const std::string& name) {
    const Bytes bytes = test::ReadFileBytes(std::string(ZENTAVO_PNGSUITE_DIR) + "/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

MarkImage Decoded(const Bytes& bytes, const std::string& what) {
    MarkImage image;
    const Status status = DecodeMarkImage(bytes.data(), bytes.size(), &image);
    EXPECT_TRUE(status.ok()) << what << ": " << status.Reason();
    EXPECT_EQ(image.rgba.size(), std::size_t(image.width) * image.height * 4) << what;
    return image;
}

struct Rgba {
    int r, g, b, a;
};

Rgba At(const MarkImage& image, int x, int y) {
    const std::uint8_t* p = image.rgba.data() + (std::size_t(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::string Show(const Rgba& p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
           std::to_string(p.a) + ")";
}

void ExpectPixel(const MarkImage& image, int x, int y, Rgba want, int tolerance, const std::string& what) {
    const Rgba got = At(image, x, y);
    EXPECT_TRUE(std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance)
        << what << " at (" << x << ", " << y << "): " << Show(got) << ", want " << Show(want) << " within "
        << tolerance;
}

// ---- the PngSuite's own pictures -------------------------------------------------------------------

// Values the suite's pictures are made of; samples of 0 and 255 and alpha stay what they are
// whatever the file's gamma (1.0 in these files).
TEST(MarkImagePngSuite, KnownPixelsOfEachForm) {
    const MarkImage grey1 = Decoded(Suite("basn0g01.png"), "basn0g01");
    ASSERT_EQ(grey1.width, 32);
    ASSERT_EQ(grey1.height, 32);
    ExpectPixel(grey1, 0, 0, {255, 255, 255, 255}, 0, "1-bit grey");
    ExpectPixel(grey1, 31, 0, {0, 0, 0, 255}, 0, "1-bit grey");
    ExpectPixel(grey1, 0, 31, {0, 0, 0, 255}, 0, "1-bit grey");

    // Blocks of 4 x 4: blue, red, yellow, green along the top, the next block row shifted by one.
    const MarkImage palette2 = Decoded(Suite("basn3p02.png"), "basn3p02");
    const Rgba blue{0, 0, 255, 255}, red{255, 0, 0, 255}, yellow{255, 255, 0, 255}, green{0, 255, 0, 255};
    ExpectPixel(palette2, 0, 0, blue, 0, "2-bit palette");
    ExpectPixel(palette2, 5, 1, red, 0, "2-bit palette");
    ExpectPixel(palette2, 10, 2, yellow, 0, "2-bit palette");
    ExpectPixel(palette2, 15, 3, green, 0, "2-bit palette");
    ExpectPixel(palette2, 0, 4, green, 0, "2-bit palette");
    ExpectPixel(palette2, 4, 4, blue, 0, "2-bit palette");

    // Palette entry 0 is fully transparent through tRNS; the others are opaque.
    for (const char* name : {"ftbbn3p08.png", "ftp1n3p08.png"}) {
        const MarkImage palette = Decoded(Suite(name), name);
        int transparent = 0, other = 0;
        for (int y = 0; y < palette.height; ++y)
            for (int x = 0; x < palette.width; ++x) {
                const int a = At(palette, x, y).a;
                transparent += a == 0;
                other += a != 0 && a != 255;
            }
        EXPECT_EQ(transparent, 454) << name;
        EXPECT_EQ(other, 0) << name;
        EXPECT_EQ(At(palette, 0, 0).a, 0) << name;
        EXPECT_EQ(At(palette, 31, 31).a, 0) << name;
    }

    // Alpha rises along x as floor(255 x / 31); grey falls from white (top) to black (bottom).
    const MarkImage greyAlpha = Decoded(Suite("basn4a08.png"), "basn4a08");
    const int alphas[][2] = {{0, 0}, {1, 8}, {5, 41}, {30, 246}, {31, 255}};
    for (const auto& [x, a] : alphas) {
        ExpectPixel(greyAlpha, x, 0, {255, 255, 255, a}, 0, "grey with alpha, top row");
        EXPECT_EQ(At(greyAlpha, x, 31).a, a);
        EXPECT_EQ(At(greyAlpha, x, 31).r, 0);
    }
    // Straight alpha: the top row's colour (255, 0, x) is the same under every alpha.
    const MarkImage rgba8 = Decoded(Suite("basn6a08.png"), "basn6a08");
    for (const auto& [x, a] : alphas) {
        const Rgba p = At(rgba8, x, 0);
        EXPECT_EQ(p.a, a) << "RGBA at x " << x;
        if (a > 0) {
            EXPECT_EQ(p.r, 255) << "RGBA at x " << x << ": colour multiplied by alpha?";
        }
        EXPECT_EQ(p.g, 0) << "RGBA at x " << x;
    }

    // 16 bits: alpha 0 along the edges, 63421 / 257 = 246.8 in the middle.
    const MarkImage greyAlpha16 = Decoded(Suite("basn4a16.png"), "basn4a16");
    EXPECT_EQ(At(greyAlpha16, 0, 0).a, 0);
    ExpectPixel(greyAlpha16, 16, 16, {0, 0, 0, 247}, 1, "16-bit grey with alpha");
    const MarkImage rgba16 = Decoded(Suite("basn6a16.png"), "basn6a16");
    EXPECT_EQ(At(rgba16, 31, 31).a, 0);
    ExpectPixel(rgba16, 16, 16, {0, 0, 255, 247}, 1, "16-bit RGBA");
}

// libpng's interlaced twins carry no gAMA chunk, the suite's files a gamma of 1.0: with that chunk
// taken out, each decodes to the same pixels as its twin.
TEST(MarkImagePngSuite, InterlacedFilesDecodeAsTheirTwins) {
    const char* twins[][2] = {{"basn0g01.png", "ibasn0g01.png"}, {"basn0g08.png", "ibasn0g08.png"},
                              {"basn2c16.png", "ibasn2c16.png"}, {"basn3p02.png", "ibasn3p02.png"},
                              {"ftp1n3p08.png", "iftp1n3p08.png"}, {"basn4a08.png", "ibasn4a08.png"},
                              {"basn4a16.png", "ibasn4a16.png"}, {"basn6a08.png", "ibasn6a08.png"},
                              {"basn6a16.png", "ibasn6a16.png"}};
    for (const auto& [plain, interlaced] : twins) {
        const MarkImage a = Decoded(test::WithoutChunk(Suite(plain), "gAMA"), plain);
        const MarkImage b = Decoded(Suite(interlaced), interlaced);
        EXPECT_EQ(a.width, b.width) << interlaced;
        EXPECT_EQ(a.height, b.height) << interlaced;
        ASSERT_EQ(a.rgba.size(), b.rgba.size()) << interlaced;
        // Alpha everywhere, colour where there is any (under alpha 0 it means nothing).
        int differ = 0;
        for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
            const bool shown = a.rgba[i + 3] > 0 || b.rgba[i + 3] > 0;
            differ += a.rgba[i + 3] != b.rgba[i + 3] ||
                      (shown && !std::equal(&a.rgba[i], &a.rgba[i] + 3, &b.rgba[i]));
        }
        EXPECT_EQ(differ, 0) << interlaced << " decodes to other pixels than " << plain;
    }
}

// Gamma as the file states it: none, or the usual 1/2.2, gives the stored values; 1.0 (linear
// samples) brightens the middle tones as a display's gamma of 2.2 asks, black and white staying.
TEST(MarkImagePngSuite, TheFilesGammaIsApplied) {
    const Bytes linear = Suite("basn0g08.png");
    const Bytes none = test::WithoutChunk(linear, "gAMA");
    const Bytes usual = test::WithChunkAfterHeader(none, "gAMA", {0, 0, 0xB1, 0x8F});  // 45455
    const MarkImage stored = Decoded(none, "without gAMA");
    const MarkImage display = Decoded(usual, "gAMA 1/2.2");
    const MarkImage brightened = Decoded(linear, "gAMA 1.0");
    ASSERT_EQ(stored.width, 32);
    // The stored ramp: the first row 0 to 31, the second 32 to 63.
    ExpectPixel(stored, 5, 0, {5, 5, 5, 255}, 0, "without gAMA");
    ExpectPixel(stored, 5, 1, {37, 37, 37, 255}, 0, "without gAMA");
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int v = At(stored, x, y).r;
            ExpectPixel(display, x, y, At(stored, x, y), 1, "gAMA 1/2.2");
            const int want = static_cast<int>(std::lround(255.0 * std::pow(v / 255.0, 1 / 2.2)));
            if (v == 0 || v == 255) {
                ExpectPixel(brightened, x, y, {v, v, v, 255}, 0, "gAMA 1.0");
            } else if (v >= 16) {
                ExpectPixel(brightened, x, y, {want, want, want, 255}, 5, "gAMA 1.0, stored " + std::to_string(v));
            }
        }
}

// ---- every form, written here: 16 bits against 8, palettes, low depths -----------------------------

int Channels(int colourType) { return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1; }

// An 8-bit picture of `colourType` with samples that vary in every channel.
test::PngRecipe Picture8(int colourType, int width = 13, int height = 7) {
    test::PngRecipe recipe = test::PngOf(width, height, colourType);
    const int channels = Channels(colourType);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) recipe.samples.push_back(static_cast<std::uint16_t>((x * 37 + y * 71 + c * 53) % 256));
    return recipe;
}

// The same picture in 16 bits, each sample v stored as v * 257 moved by up to half a step of 8 bits.
test::PngRecipe As16Bits(test::PngRecipe recipe) {
    recipe.bitDepth = 16;
    for (std::size_t i = 0; i < recipe.samples.size(); ++i) {
        const int wide = recipe.samples[i] * 257 + static_cast<int>(i * 29 % 257) - 128;
        recipe.samples[i] = static_cast<std::uint16_t>(std::clamp(wide, 0, 65535));
    }
    return recipe;
}

TEST(MarkImageForms, SixteenBitsAgreeWithEightWithinRounding) {
    for (int colourType : {0, 2, 4, 6}) {
        const test::PngRecipe eight = Picture8(colourType);
        for (bool interlaced : {false, true}) {
            test::PngRecipe sixteen = As16Bits(eight);
            sixteen.interlaced = interlaced;
            const MarkImage a = Decoded(test::MakePng(eight), "8 bits");
            const MarkImage b = Decoded(test::MakePng(sixteen), "16 bits");
            ASSERT_EQ(a.rgba.size(), b.rgba.size());
            int worst = 0;
            for (std::size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(a.rgba[i] - b.rgba[i]));
            EXPECT_LE(worst, 1) << "colour type " << colourType << (interlaced ? ", interlaced" : "");
        }
    }
}

TEST(MarkImageForms, EachFormGivesItsColoursAndAlpha) {
    // Grey: every sample to r = g = b, opaque.
    const MarkImage grey = Decoded(test::MakePng(Picture8(0)), "grey");
    const test::PngRecipe greyRecipe = Picture8(0);
    for (int i : {0, 5, 40, 90}) {
        const int v = greyRecipe.samples[i];
        ExpectPixel(grey, i % 13, i / 13, {v, v, v, 255}, 0, "grey");
    }
    // RGBA and grey with alpha keep their alpha and straight colour.
    const test::PngRecipe rgbaRecipe = Picture8(6);
    const MarkImage rgba = Decoded(test::MakePng(rgbaRecipe), "RGBA");
    for (int i : {0, 7, 50, 90}) {
        const std::uint16_t* s = &rgbaRecipe.samples[i * 4];
        ExpectPixel(rgba, i % 13, i / 13, {s[0], s[1], s[2], s[3]}, 0, "RGBA");
    }
    const test::PngRecipe greyAlphaRecipe = Picture8(4);
    const MarkImage greyAlpha = Decoded(test::MakePng(greyAlphaRecipe), "grey with alpha");
    for (int i : {0, 7, 50, 90}) {
        const std::uint16_t* s = &greyAlphaRecipe.samples[i * 2];
        ExpectPixel(greyAlpha, i % 13, i / 13, {s[0], s[0], s[0], s[1]}, 0, "grey with alpha");
    }

    // Palettes of 1, 2, 4 and 8 bits, with a tRNS shorter than the palette (the rest opaque).
    for (int depth : {1, 2, 4, 8}) {
        test::PngRecipe recipe = test::PngOf(9, 5, 3, depth);
        const int entries = 1 << std::min(depth, 3);
        for (int e = 0; e < entries; ++e) {
            recipe.palette.insert(recipe.palette.end(), {static_cast<unsigned char>(30 * e), 200,
                                                         static_cast<unsigned char>(255 - 30 * e)});
        }
        recipe.alphas = {0, 128};
        for (int i = 0; i < 45; ++i) recipe.samples.push_back(static_cast<std::uint16_t>(i % entries));
        for (bool interlaced : {false, true}) {
            recipe.interlaced = interlaced;
            const MarkImage image = Decoded(test::MakePng(recipe), "palette");
            for (int i = 0; i < 45; ++i) {
                const int e = i % entries;
                ExpectPixel(image, i % 9, i / 9, {30 * e, 200, 255 - 30 * e, e == 0 ? 0 : e == 1 ? 128 : 255}, 0,
                            "palette of " + std::to_string(depth) + " bits" + (interlaced ? ", interlaced" : ""));
            }
        }
    }

    // Grey of 2 and 4 bits widens to 8 (a sample s of d bits is s * 255 / (2^d - 1)).
    for (int depth : {2, 4}) {
        test::PngRecipe recipe = test::PngOf(8, 2, 0, depth);
        const int top = (1 << depth) - 1;
        for (int i = 0; i < 16; ++i) recipe.samples.push_back(static_cast<std::uint16_t>(i % (top + 1)));
        const MarkImage image = Decoded(test::MakePng(recipe), "grey");
        for (int i = 0; i < 16; ++i) {
            const int v = (i % (top + 1)) * 255 / top;
            ExpectPixel(image, i % 8, i / 8, {v, v, v, 255}, 0, "grey of " + std::to_string(depth) + " bits");
        }
    }
}

// ---- JPEG marks -----------------------------------------------------------------------------------

TEST(MarkImageJpeg, GreyAndColourAreOpaqueAndUpright) {
    for (int components : {1, 3}) {
        test::JpegRecipe recipe;
        recipe.width = 40;
        recipe.height = 24;
        recipe.components = components;
        const Bytes jpeg = test::MakeJpeg(recipe);
        test::Decoded reference;
        ASSERT_TRUE(test::DecodeJpeg(jpeg, &reference));
        const MarkImage image = Decoded(jpeg, "JPEG");
        ASSERT_EQ(image.width, 40);
        ASSERT_EQ(image.height, 24);
        for (int y = 0; y < 24; y += 5)
            for (int x = 0; x < 40; x += 7) {
                const int r = reference.at(x, y, 0);
                const int g = reference.at(x, y, components == 3 ? 1 : 0);
                const int b = reference.at(x, y, components == 3 ? 2 : 0);
                ExpectPixel(image, x, y, {r, g, b, 255}, 2, components == 1 ? "grey JPEG" : "colour JPEG");
            }
    }
    // Turned as its EXIF orientation says: 6 turns it a quarter clockwise.
    test::JpegRecipe turned;
    turned.width = 40;
    turned.height = 24;
    turned.markers.push_back({0xE1, test::MakeExif(6)});
    const MarkImage image = Decoded(test::MakeJpeg(turned), "turned JPEG");
    EXPECT_EQ(image.width, 24);
    EXPECT_EQ(image.height, 40);
}

// ---- what is refused --------------------------------------------------------------------------------

TEST(MarkImageRefused, NeitherFormatDamagedOrTooLarge) {
    const Bytes photo = test::MakePhoto(64, 48);
    const Bytes png = Suite("basn6a08.png");
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    struct Case {
        std::string what;
        Bytes bytes;
        std::vector<Failure> allowed;
    };
    const std::vector<Case> cases = {
        {"no bytes", {}, {Failure::NotPicture}},
        {"text", text("PROOF - not for print\n"), {Failure::NotPicture}},
        {"GIF", text(std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)), {Failure::NotPicture}},
        {"BMP", text(std::string("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14)), {Failure::NotPicture}},
        // A text-mode transfer changed the signature too: it may not pass for a PNG at all.
        {"xcrn0g04 (CR LF)", Suite("xcrn0g04.png"), {Failure::NotPicture, Failure::Corrupt}},
        {"xhdn0g08 (IHDR checksum)", Suite("xhdn0g08.png"), {Failure::Corrupt}},
        {"xd0n2c08 (bit depth 0)", Suite("xd0n2c08.png"), {Failure::Corrupt}},
        {"xcsn0g01 (IDAT checksum)", Suite("xcsn0g01.png"), {Failure::Corrupt}},
        {"xdtn0g01 (no IDAT)", Suite("xdtn0g01.png"), {Failure::Corrupt}},
        {"xtrn6a08 (cut in its IDAT)", Suite("xtrn6a08.png"), {Failure::Corrupt}},
        {"the PNG signature alone", Bytes(png.begin(), png.begin() + 8), {Failure::Corrupt}},
        {"a JPEG cut in half", Bytes(photo.begin(), photo.begin() + static_cast<long>(photo.size() / 2)),
         {Failure::Corrupt}},
        // 10000 x 5000 = 50 million pixels, above the limit, said by a header of a few bytes.
        {"a PNG of 50 MP", test::WithHeaderSize(png, 10000, 5000), {Failure::TooLarge}},
        {"a PNG of 2^31 - 1 x 2^31 - 1", test::WithHeaderSize(png, 0x7FFFFFFF, 0x7FFFFFFF), {Failure::TooLarge, Failure::Corrupt}},
        {"a JPEG of 48 MP", test::MakeFlatJpeg(8000, 6000, false), {Failure::TooLarge}},
    };
    for (const Case& c : cases) {
        MarkImage out;
        out.width = 3;
        out.height = 1;
        out.rgba.assign(12, 7);
        const Status status = DecodeMarkImage(c.bytes.data(), c.bytes.size(), &out);
        bool allowed = false;
        for (Failure f : c.allowed) allowed = allowed || status.failure == f;
        EXPECT_TRUE(allowed) << c.what << ": " << status.Reason();
        if (status.failure == Failure::Corrupt) {
            EXPECT_FALSE(status.detail.empty()) << c.what << ": the decoder's message";
        }
        EXPECT_EQ(out.width, 3) << c.what << ": out changed on failure";
        EXPECT_EQ(out.height, 1) << c.what;
        EXPECT_EQ(out.rgba, std::vector<std::uint8_t>(12, 7)) << c.what;
    }
    // Just at the limit is no failure of size (a header alone: the pixels are missing).
    MarkImage out;
    const Bytes atLimit = test::WithHeaderSize(png, 8000, 5000);
    EXPECT_NE(DecodeMarkImage(atLimit.data(), atLimit.size(), &out).failure, Failure::TooLarge);
}

}  // namespace
}  // namespace zentavo
