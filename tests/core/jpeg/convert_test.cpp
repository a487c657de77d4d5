// The conversion from JPEG bytes to JPEG bytes: sizes, pixels, colour layouts, orientation and
// metadata.
#include "batch/convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bad_input_files.h"
#include "jpeg/jpeg_reader.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

using test::Bytes;
using test::Decoded;
using test::JpegRecipe;

// Failures are recorded with EXPECT rather than ASSERT, so a bad decode lets the test go on with
// an empty Decoded; the size and pixel checks that follow then fail as well.
Decoded MustDecode(const Bytes& jpeg) {
    Decoded d;
    EXPECT_TRUE(test::DecodeJpeg(jpeg, &d));
    return d;
}

// Only the copy's quality is set, 75 when not given; every other option keeps its default. A
// failed conversion is recorded with its reason, and whatever bytes are left, possibly none, still
// go back to the caller.
Bytes MustConvert(const Bytes& source, int maxSide, int quality = 75) {
    Bytes out;
    ConvertOptions options;
    options.copy.quality = quality;
    const Status status = ConvertJpegBytes(source.data(), source.size(), maxSide, options, &out);
    EXPECT_TRUE(status.ok()) << status.Reason();
    return out;
}

// Exact floating-point area average of a full decode to width x height.
std::vector<double> AreaAverage(const Decoded& src, int width, int height) {
    // Each target pixel covers an fx by fy rectangle of the source, and each source pixel adds in
    // proportion to how much of it lies inside. E.g. 3 pixels down to 2 gives fx = 1.5: target 0
    // takes pixel 0 whole and half of pixel 1, target 1 takes the other half of pixel 1 and all of
    // pixel 2.
    std::vector<double> out(std::size_t(width) * height * src.components, 0.0);
    const double fx = double(src.width) / width, fy = double(src.height) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < src.components; ++c) {
                double sum = 0;
                // The loop starts at the source row where the rectangle begins and stops at its
                // far edge or the picture's last row, whichever comes first.
                for (int j = int(y * fy); j < src.height && j < (y + 1) * fy; ++j) {
                    // The weight is the overlap of source row j, [j, j+1), with the rectangle's
                    // rows [y*fy, (y+1)*fy): 1 inside, a fraction at either border.
                    const double wy = std::min<double>(j + 1, (y + 1) * fy) - std::max<double>(j, y * fy);
                    for (int i = int(x * fx); i < src.width && i < (x + 1) * fx; ++i) {
                        const double wx = std::min<double>(i + 1, (x + 1) * fx) - std::max<double>(i, x * fx);
                        sum += wx * wy * src.at(i, j, c);
                    }
                }
                // Inside the picture the weights add up to fx * fy, the rectangle's area, so
                // dividing by it turns the weighted sum into a mean.
                out[(std::size_t(y) * width + x) * src.components + c] = sum / (fx * fy);
            }
    return out;
}

// Walks the length of `actual`, so `expected` must hold at least as many entries, in the same
// interleaved order.
double MeanAbsDifference(const std::vector<double>& expected, std::span<const std::uint8_t> actual) {
    double sum = 0;
    // Samples are compared as doubles, so a rounded byte against an exact mean of 152.8 counts
    // 0.2, not a whole level.
    for (std::size_t i = 0; i < actual.size(); ++i) sum += std::abs(expected[i] - actual[i]);
    return sum / double(actual.size());
}

// ---- sizes through the whole conversion -----------------------------------------------------

struct SizeCase {
    const char* name;
    // The source's size, the longest side allowed, and the size the decoded copy must have.
    int width, height, maxSide, expectedWidth, expectedHeight;
};

class ConvertSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ConvertSizeTest, CopyHasTheReducedSize) {
    const SizeCase& c = GetParam();
    const Decoded out = MustDecode(MustConvert(test::MakePhoto(c.width, c.height), c.maxSide));
    EXPECT_EQ(out.width, c.expectedWidth);
    EXPECT_EQ(out.height, c.expectedHeight);
}

// Expected sizes as the conversion must give them, e.g. 1201 x 900 at 1200 keeps 1200 and 900 *
// 1200 / 1201 = 899.25 gives 899; 5000 x 3 at 800 would give 0.48 and is kept at 1; 1062 x 531 to
// a width of 999 gives 499.5 and must come out as 499.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertSizeTest,
    ::testing::Values(SizeCase{"DoubleRoundingShort", 3872, 2592, 1000, 999, 669},
                      SizeCase{"HalfExactNotReached", 1062, 531, 1000, 999, 499},
                      SizeCase{"OnePixelOver", 1201, 900, 1200, 1200, 899},
                      SizeCase{"FitsUnchanged", 640, 480, 800, 640, 480},
                      SizeCase{"ThinSideBecomesOne", 5000, 3, 800, 800, 1},
                      SizeCase{"LargeReductionUsesPreShrink", 2400, 1600, 100, 100, 66}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- pixels --------------------------------------------------------------------------------

TEST(ConvertPixelsTest, UnchangedSizeCopiesTheDecodedPixelsExactly) {
    // Grey, three-component and four-component sources each go through the same check.
    for (int components : {1, 3, 4}) {
        JpegRecipe recipe;
        recipe.width = 37;
        recipe.height = 23;
        recipe.components = components;
        const Bytes source = test::MakeJpeg(recipe);
        ReducedPhoto photo;
        // A longest side of 37, the source's own width, asks for no reduction, so the decode must
        // match a plain full decode sample for sample.
        ASSERT_TRUE(DecodeReduced(source.data(), source.size(), 37, &photo).ok());
        const Decoded full = MustDecode(source);
        EXPECT_EQ(photo.pictures[0].width, full.width);
        EXPECT_EQ(photo.pictures[0].height, full.height);
        EXPECT_EQ(photo.pictures[0].components, full.components);
        EXPECT_TRUE(std::ranges::equal(photo.pictures[0].pixels, full.pixels)) << components << " components";
    }
}

// The encoder reserves about a quarter byte per sample and grows its block for larger files:
// random pixels at quality 100 make a copy several times that size, which must come back whole.
TEST(ConvertPixelsTest, CopyFarLargerThanItsPictureQuarterComesBackWhole) {
    // A noisy picture leaves the encoder little to compress, which makes the copy large.
    const Bytes source = test::badinput::NoisyPhoto(300, 200);
    // A longest side of 300 equals the source's width, so only the re-encoding at quality 100
    // changes the pixels.
    const Bytes copy = MustConvert(source, 300, 100);
    // 300 * 200 * 3 = 180000 bytes is one byte per sample, four times the quarter byte the encoder
    // reserves at first.
    ASSERT_GT(copy.size(), std::size_t(300) * 200 * 3);
    const Decoded full = MustDecode(source);
    const Decoded out = MustDecode(copy);
    ASSERT_EQ(out.width, 300);
    ASSERT_EQ(out.height, 200);
    std::vector<double> expected(full.pixels.begin(), full.pixels.end());
    // Under one level on average shows the whole copy came back, not just its first part.
    EXPECT_LT(MeanAbsDifference(expected, out.pixels), 1.0);
}

TEST(ConvertPixelsTest, HalvingGivesTheExactMeansOfTwoByTwoBlocks) {
    // 8 x 8 flat blocks of 2 x 2 pixels, stored 4:4:4 at quality 100.
    JpegRecipe recipe;
    recipe.width = recipe.height = 16;
    recipe.quality = 100;
    recipe.hSamp = recipe.vSamp = 1;
    // The value depends only on x / 2 and y / 2, so each 2 x 2 block is flat before encoding; the
    // three primes spread neighbouring blocks and channels over the byte range.
    recipe.pixel = [](int x, int y, int c) { return std::uint8_t(((x / 2) * 29 + (y / 2) * 53 + c * 71) % 256); };
    const Bytes source = test::MakeJpeg(recipe);
    const Decoded full = MustDecode(source);
    ReducedPhoto photo;
    // A longest side of 8 halves the 16 x 16 source exactly.
    ASSERT_TRUE(DecodeReduced(source.data(), source.size(), 8, &photo).ok());
    ASSERT_EQ(photo.pictures[0].width, 8);
    ASSERT_EQ(photo.pictures[0].height, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sum = full.at(2 * x, 2 * y, c) + full.at(2 * x + 1, 2 * y, c) +
                                full.at(2 * x, 2 * y + 1, c) + full.at(2 * x + 1, 2 * y + 1, c);
                // Each reduced sample must be the rounded mean of its four decoded pixels, e.g. a
                // sum of 10 gives (10 + 2) / 4 = 3, since 2.5 rounds up.
                EXPECT_EQ(photo.pictures[0].row(y)[x * 3 + c], (sum + 2) / 4) << x << "," << y << " c" << c;
            }
}

TEST(ConvertPixelsTest, GreyStaysOneComponentWithTheSameLevels) {
    // Four wide bands of grey levels.
    static const std::uint8_t kLevels[4] = {0, 85, 170, 255};
    JpegRecipe recipe;
    recipe.width = 256;
    recipe.height = 64;
    recipe.components = 1;
    // Each band is 64 pixels wide, so x / 64 picks one of the four levels.
    recipe.pixel = [](int x, int, int) { return kLevels[x / 64]; };
    const Bytes jpeg = MustConvert(test::MakeJpeg(recipe), 128, 95);
    const Decoded out = MustDecode(jpeg);
    ASSERT_EQ(out.components, 1);
    EXPECT_EQ(out.colorSpace, 1 /* JCS_GRAYSCALE */);
    // At 128 wide each band is 32 pixels; sampling its centre, band * 32 + 16, keeps away from the
    // borders where encoding blurs neighbouring levels together.
    for (int band = 0; band < 4; ++band) EXPECT_NEAR(out.at(band * 32 + 16, 16, 0), kLevels[band], 2);
}

// ---- chroma resolution of the copy -------------------------------------------------------------

struct SamplingCase {
    const char* name;
    int quality;
    // The copy's chroma subsampling, compared directly with what the decoder reports.
    int hSamp, vSamp;  // of the copy's luma: 1, 1 is full-resolution colour, 2, 2 is 4:2:0
};

class ConvertSamplingTest : public ::testing::TestWithParam<SamplingCase> {};

TEST_P(ConvertSamplingTest, ColourIsFullResolutionFromQuality90Up) {
    const SamplingCase& c = GetParam();
    // 96 x 64 is halved to 48 x 32, so the setting is checked on a reduced copy.
    const Decoded out = MustDecode(MustConvert(test::MakePhoto(96, 64), 48, c.quality));
    EXPECT_EQ(out.hSamp, c.hSamp);
    EXPECT_EQ(out.vSamp, c.vSamp);
}

// Quality 89 and 90 mark the threshold where the copy switches from 4:2:0 to full-resolution
// colour.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertSamplingTest,
    ::testing::Values(SamplingCase{"Quality1", 1, 2, 2}, SamplingCase{"Default75", 75, 2, 2},
                      SamplingCase{"Quality89", 89, 2, 2}, SamplingCase{"Quality90", 90, 1, 1},
                      SamplingCase{"Quality100", 100, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- colour layouts and codings --------------------------------------------------------------

struct LayoutCase {
    const char* name;
    // Component count and the source's luma sampling factors, as passed to the recipe.
    int components, hSamp, vSamp;
    bool progressive;
    // Passed to the recipe as is; the progressive rows combine it with progressive coding.
    int restartRows;
};

class ConvertLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ConvertLayoutTest, ConvertsToAFaithfulReducedCopy) {
    const LayoutCase& c = GetParam();
    JpegRecipe recipe;
    recipe.width = 301;
    recipe.height = 203;
    recipe.components = c.components;
    recipe.hSamp = c.hSamp;
    recipe.vSamp = c.vSamp;
    recipe.progressive = c.progressive;
    recipe.restartRows = c.restartRows;
    // Smooth waves whose phase moves with the component k, so each channel carries a different
    // picture and a swapped or lost channel shows.
    recipe.pixel = [](int x, int y, int k) { return std::uint8_t(128 + 100 * std::sin(x * 0.05 + k) * std::cos(y * 0.04)); };
    const Bytes source = test::MakeJpeg(recipe);
    const Decoded out = MustDecode(MustConvert(source, 100, 95));
    const Decoded full = MustDecode(source);
    EXPECT_EQ(out.width, 100);
    // 301 x 203 at 100 gives 203 * 100 / 301 = 67.4, hence 67.
    EXPECT_EQ(out.height, 67);
    ASSERT_EQ(out.components, c.components);
    // A four-component copy must carry the Adobe marker along with its four channels.
    if (c.components == 4) {
        EXPECT_TRUE(out.adobeMarker);
    }
    // The copy is compared with the exact area average of the full decode, so a shifted or smeared
    // reduction shows even when the size is right.
    EXPECT_LT(MeanAbsDifference(AreaAverage(full, out.width, out.height), out.pixels), 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ConvertLayoutTest,
    ::testing::Values(LayoutCase{"Colour420", 3, 2, 2, false, 0},
                      LayoutCase{"Colour422", 3, 2, 1, false, 0},
                      LayoutCase{"Colour440", 3, 1, 2, false, 0},
                      LayoutCase{"Colour444", 3, 1, 1, false, 0},
                      LayoutCase{"Colour411", 3, 4, 1, false, 0},
                      LayoutCase{"Progressive", 3, 2, 2, true, 0},
                      LayoutCase{"ProgressiveGrey", 1, 1, 1, true, 0},
                      LayoutCase{"RestartMarkers", 3, 2, 2, false, 1},
                      LayoutCase{"ProgressiveRestartMarkers", 3, 2, 2, true, 2},
                      LayoutCase{"Grey", 1, 1, 1, false, 0},
                      LayoutCase{"Cmyk", 4, 1, 1, false, 0},
                      LayoutCase{"CmykProgressive", 4, 2, 2, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertLayoutTest, PreShrunkDecodeStaysCloseToTheExactAverage) {
    // 1600 x 1200 at 200: libjpeg decodes at 2/8 (400 x 300) and we average the rest.
    JpegRecipe recipe;
    recipe.width = 1600;
    recipe.height = 1200;
    recipe.pixel = [](int x, int y, int k) { return std::uint8_t(128 + 120 * std::sin(x * 0.013 * (k + 1)) * std::cos(y * 0.011)); };
    const Bytes source = test::MakeJpeg(recipe);
    ReducedPhoto photo;
    ASSERT_TRUE(DecodeReduced(source.data(), source.size(), 200, &photo).ok());
    EXPECT_EQ(photo.dctScale, 2);
    ASSERT_EQ(photo.pictures[0].width, 200);
    ASSERT_EQ(photo.pictures[0].height, 150);
    const Decoded full = MustDecode(source);
    // The averaging after the 2/8 decode must stay within one level of the exact average taken
    // over the full decode.
    EXPECT_LT(MeanAbsDifference(AreaAverage(full, 200, 150), photo.pictures[0].pixels), 1.0);
}

// ---- partial blocks at the right and bottom edges --------------------------------------------

double MaxAbsDifference(const std::vector<double>& expected, std::span<const std::uint8_t> actual, int step = 1) {
    // `step` maps several samples of `actual` to one entry of `expected`: with step 3, each of a
    // pixel's three samples is compared with the same grey value.
    double worst = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        worst = std::max(worst, std::abs(expected[i / step] - actual[i]));
    return worst;
}

// Grey 128 with a one-pixel white last column and row, 5121 x 2881: the last block column and row
// hold one real pixel each, so a pre-shrunk decode ends in a sample that stands for one pixel only.
class ConvertEdgeBlockTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    // 5121 = 640 * 8 + 1 and 2881 = 360 * 8 + 1, which leaves one pixel in the last block column
    // and row.
    static constexpr int kWidth = 5121, kHeight = 2881;
    static std::uint8_t Level(int x, int y) { return x == kWidth - 1 || y == kHeight - 1 ? 255 : 128; }
    // The picture has about 14.8 million pixels, so it is built and encoded once for all four
    // parameter rows and freed in TearDownTestSuite.
    static void SetUpTestSuite() {
        JpegRecipe recipe;
        recipe.width = kWidth;
        recipe.height = kHeight;
        recipe.quality = 100;
        recipe.hSamp = recipe.vSamp = 1;
        recipe.pixel = [](int x, int y, int) { return Level(x, y); };
        source_ = new Bytes(test::MakeJpeg(recipe));
        // The reference is the intended picture itself, not a decode, so any JPEG loss at the edge
        // counts against the reduction.
        ideal_ = new Decoded;
        ideal_->width = kWidth;
        ideal_->height = kHeight;
        ideal_->components = 1;
        ideal_->pixels.resize(std::size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) ideal_->pixels[std::size_t(y) * kWidth + x] = Level(x, y);
    }
    static void TearDownTestSuite() {
        delete source_;
        delete ideal_;
    }
    static Bytes* source_;
    static Decoded* ideal_;
};
// Null until SetUpTestSuite fills them; TearDownTestSuite deletes both.
Bytes* ConvertEdgeBlockTest::source_ = nullptr;
Decoded* ConvertEdgeBlockTest::ideal_ = nullptr;

TEST_P(ConvertEdgeBlockTest, LastColumnAndRowHoldTheirTrueShareOfTheEdge) {
    const auto [maxSide, dctScale] = GetParam();
    ReducedPhoto photo;
    ASSERT_TRUE(DecodeReduced(source_->data(), source_->size(), maxSide, &photo).ok());
    EXPECT_EQ(photo.dctScale, dctScale);
    // The reduced picture is read as three samples per pixel, while the ideal holds one, hence
    // step 3 below.
    const Picture& p = photo.pictures[0];
    const std::vector<double> exact = AreaAverage(*ideal_, p.width, p.height);
    // e.g. at 1000 the last column is 128 + 127 / 5.121 = 152.8 and the corner mostly white.
    for (int c = 0; c < 3; ++c) {
        // The middle row of the last column takes in only the white column, apart from the grey it
        // averages with.
        const int x = p.width - 1, y = p.height / 2;
        EXPECT_NEAR(p.row(y)[x * 3 + c], exact[std::size_t(y) * p.width + x], 1.0) << "last column";
        // The middle of the last row takes in only the white row, not the corner.
        EXPECT_NEAR(p.row(p.height - 1)[(p.width / 2) * 3 + c],
                    exact[std::size_t(p.height - 1) * p.width + p.width / 2], 1.0) << "last row";
    }
    // Every sample of every pixel must be within one level of the exact average, not just the two
    // edge samples checked above.
    EXPECT_LE(MaxAbsDifference(exact, p.pixels, 3), 1.0);
}

// Each longest side with the pre-shrink it must choose: 300 leaves only 1/8 of the source decoded,
// 3000 needs the full 8/8.
INSTANTIATE_TEST_SUITE_P(
    PreShrinks, ConvertEdgeBlockTest,
    ::testing::Values(std::pair{300, 1}, std::pair{600, 2}, std::pair{1000, 4}, std::pair{3000, 8}),
    [](const auto& info) { return "MaxSide" + std::to_string(info.param.first) + "Scale" + std::to_string(info.param.second); });

struct OddSizeCase {
    const char* name;
    // Source size, longest side, and the pre-shrink the decode must pick for them.
    int width, height, maxSide, dctScale;
};

class ConvertOddSizeTest : public ::testing::TestWithParam<OddSizeCase> {};

TEST_P(ConvertOddSizeTest, StaysCloseToTheExactAverageUpToTheEdges) {
    const OddSizeCase& c = GetParam();
    JpegRecipe recipe;
    recipe.width = c.width;
    recipe.height = c.height;
    recipe.quality = 100;
    recipe.hSamp = recipe.vSamp = 1;
    // Smooth slopes of the same few waves at every size, as in a photograph: a copy shifted by a
    // fraction of a target pixel shows as a difference in proportion to the slope.
    const double fx = 6.0 / c.width, fy = 4.0 / c.height;
    recipe.pixel = [fx, fy](int x, int y, int k) { return std::uint8_t(128 + 120 * std::sin(x * fx * (k + 1)) * std::cos(y * fy)); };
    const Bytes source = test::MakeJpeg(recipe);
    ReducedPhoto photo;
    // The pre-shrink is checked first, so a case really tests the partial last block at the scale
    // its name says.
    ASSERT_TRUE(DecodeReduced(source.data(), source.size(), c.maxSide, &photo).ok());
    EXPECT_EQ(photo.dctScale, c.dctScale);
    const Picture& p = photo.pictures[0];
    const std::vector<double> exact = AreaAverage(MustDecode(source), p.width, p.height);
    // Over the whole picture the copy must stay within half a level of the exact average on
    // average.
    EXPECT_LT(MeanAbsDifference(exact, p.pixels), 0.5);
    // A sample stretched over the edge shifts the whole picture a fraction of a pixel: the last
    // column and row show it most.
    double edge = 0;
    // Only the last column and row are gathered, where a stretched final sample would move most.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (x == p.width - 1 || y == p.height - 1)
                for (int k = 0; k < 3; ++k) {
                    const std::size_t i = (std::size_t(y) * p.width + x) * 3 + k;
                    edge = std::max(edge, std::abs(exact[i] - p.pixels[i]));
                }
    EXPECT_LT(edge, 3.0);
}

// Each source is 8k + 3 or 8k + 5 pixels on a side, e.g. 1605 = 200 * 8 + 5, so the last block is
// partial; the longest sides pick scales 1, 2, 4 and 8 in turn.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertOddSizeTest,
    ::testing::Values(OddSizeCase{"Eighth8kPlus5", 1605, 1203, 90, 1},
                      OddSizeCase{"Eighth8kPlus3", 1203, 1605, 90, 1},
                      OddSizeCase{"Quarter8kPlus5", 805, 613, 90, 2},
                      OddSizeCase{"Quarter8kPlus3", 803, 611, 90, 2},
                      OddSizeCase{"Half8kPlus5", 405, 301, 90, 4},
                      OddSizeCase{"Half8kPlus3", 403, 307, 90, 4},
                      OddSizeCase{"Full8kPlus5", 205, 149, 150, 8},
                      OddSizeCase{"Full8kPlus3", 203, 155, 150, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- orientation -----------------------------------------------------------------------------

enum Corner { TopLeft, TopRight, BottomRight, BottomLeft };

struct OrientationCase {
    const char* name;
    int orientation;
    // Named by where they are shown in the copy, after the orientation has been applied.
    Corner red;    // where the stored top-left corner is shown
    Corner green;  // where the stored top-right corner is shown
    // When true, the EXIF block is written in big-endian byte order.
    bool bigEndian = false;  // EXIF written "MM" instead of "II"
};

class ConvertOrientationTest : public ::testing::TestWithParam<OrientationCase> {};

// Colour of the shown picture near `corner`.
std::vector<int> ColourAt(const Decoded& d, Corner corner) {
    // Two pixels in from the border: the 16-pixel blocks shrink to 8 at half size, so the probe
    // stays well inside them.
    const int x = (corner == TopLeft || corner == BottomLeft) ? 2 : d.width - 3;
    const int y = (corner == TopLeft || corner == TopRight) ? 2 : d.height - 3;
    return {d.at(x, y, 0), d.at(x, y, 1), d.at(x, y, 2)};
}

bool Near(const std::vector<int>& actual, std::vector<int> expected) {
    // A margin of 40 per channel lets JPEG colour loss along the block's borders pass while still
    // telling red, green and grey apart.
    for (int c = 0; c < 3; ++c)
        if (std::abs(actual[c] - expected[c]) > 40) return false;
    return true;
}

TEST_P(ConvertOrientationTest, PixelsAreTurnedAndTheTagIsGone) {
    const OrientationCase& c = GetParam();
    // 96 x 48 grey, with a red block in the stored top-left and a green one in the top-right.
    JpegRecipe recipe;
    recipe.width = 96;
    recipe.height = 48;
    recipe.hSamp = recipe.vSamp = 1;
    recipe.pixel = [](int x, int y, int k) -> std::uint8_t {
        if (y < 16 && x < 16) return k == 0 ? 255 : 0;
        if (y < 16 && x >= 80) return k == 1 ? 255 : 0;
        return 128;
    };
    // The EXIF block with the case's orientation goes into an APP1 segment, code 0xE1.
    recipe.markers.push_back({0xE1, test::MakeExif(c.orientation, false, c.bigEndian)});
    const Decoded out = MustDecode(MustConvert(test::MakeJpeg(recipe), 48, 95));
    // Orientations 5 to 8 swap the axes, so the 96 x 48 source is shown as 48 x 96 and fits a
    // longest side of 48 as 24 x 48.
    const bool turned = c.orientation >= 5;
    EXPECT_EQ(out.width, turned ? 24 : 48);
    EXPECT_EQ(out.height, turned ? 48 : 24);
    EXPECT_TRUE(Near(ColourAt(out, c.red), {255, 0, 0})) << "red not at corner " << c.red;
    EXPECT_TRUE(Near(ColourAt(out, c.green), {0, 255, 0})) << "green not at corner " << c.green;
    // The turn is baked into the pixels and no APP1 segment may reach the copy, so no viewer turns
    // it a second time.
    for (const auto& m : out.markers) EXPECT_NE(m.code, 0xE1) << "EXIF carried into the copy";
}

INSTANTIATE_TEST_SUITE_P(
    AllEight, ConvertOrientationTest,
    ::testing::Values(OrientationCase{"Normal", 1, TopLeft, TopRight},
                      OrientationCase{"Mirrored", 2, TopRight, TopLeft},
                      OrientationCase{"Turned180", 3, BottomRight, BottomLeft},
                      OrientationCase{"UpsideDownMirror", 4, BottomLeft, BottomRight},
                      OrientationCase{"Transposed", 5, TopLeft, BottomLeft},
                      OrientationCase{"Turn90Clockwise", 6, TopRight, BottomRight},
                      OrientationCase{"Transverse", 7, BottomRight, TopRight},
                      OrientationCase{"Turn90Anticlockwise", 8, BottomLeft, TopLeft},
                      OrientationCase{"Turn90ClockwiseBigEndian", 6, TopRight, BottomRight, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- metadata -------------------------------------------------------------------------------

TEST(ConvertMetadataTest, KeepsTheIccProfileAndDropsEverythingElse) {
    // 3000 bytes of a repeating pattern, so any lost or reordered byte of the profile changes the
    // comparison.
    Bytes icc(3000);
    for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = std::uint8_t(i * 7);
    JpegRecipe recipe;
    recipe.width = 120;
    recipe.height = 80;
    recipe.icc = icc;
    // EXIF with GPS in APP1, XMP in a second APP1, a Photoshop block in APP13 (0xED) and a comment
    // (0xFE): all must be dropped.
    recipe.markers.push_back({0xE1, test::MakeExif(1, /*withGps=*/true)});
    const std::string xmp = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
    recipe.markers.push_back({0xE1, Bytes(xmp.begin(), xmp.end())});
    recipe.markers.push_back({0xED, Bytes{'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p'}});
    recipe.markers.push_back({0xFE, Bytes{'s', 't', 'u', 'd', 'i', 'o'}});
    const Decoded out = MustDecode(MustConvert(test::MakeJpeg(recipe), 60));
    EXPECT_EQ(out.icc, icc);
    // Only APP0 (0xE0) and APP2 (0xE2), the segment that holds the ICC profile, may appear in the
    // copy.
    for (const auto& m : out.markers)
        EXPECT_TRUE(m.code == 0xE0 || m.code == 0xE2) << "marker " << std::hex << m.code << " carried";
}

// Most of the payloads start from orientation 6, which would turn the picture; a 40 x 20 copy
// shows each was read as unturned.
TEST(ConvertMetadataTest, MalformedExifCountsAsUnturned) {
    struct Bad {
        const char* name;
        Bytes payload;
    };
    // Orientation 9 lies outside the eight defined values.
    Bytes outOfRange = test::MakeExif(9);
    Bytes cutShort = test::MakeExif(6);
    cutShort.resize(20);  // the IFD entry is cut off
    Bytes hugeOffset = test::MakeExif(6);
    hugeOffset[10] = hugeOffset[11] = hugeOffset[12] = hugeOffset[13] = 0xFF;  // IFD0 far away
    Bytes wrongType = test::MakeExif(6);
    wrongType[18] = 4;  // the orientation claims to be a LONG
    Bytes badOrder = test::MakeExif(6);
    // Byte 6 is overwritten so the payload no longer matches the "MM" or "II" byte order.
    badOrder[6] = 'X';
    for (const Bad& bad : {Bad{"OutOfRange", outOfRange}, Bad{"CutShort", cutShort},
                           Bad{"HugeOffset", hugeOffset}, Bad{"WrongType", wrongType},
                           Bad{"BadByteOrder", badOrder}}) {
        JpegRecipe recipe;
        recipe.width = 40;
        recipe.height = 20;
        recipe.markers.push_back({0xE1, bad.payload});
        // A longest side of 100 exceeds 40, so no reduction takes place and any change of size can
        // only come from turning.
        const Decoded out = MustDecode(MustConvert(test::MakeJpeg(recipe), 100));
        EXPECT_EQ(out.width, 40) << bad.name;
        EXPECT_EQ(out.height, 20) << bad.name;
    }
}

// ---- hostile headers --------------------------------------------------------------------------

struct HostileCase {
    const char* name;
    bool progressive;
    int width, height;
    // The failure expected for the forged header, TooLarge or Corrupt.
    Failure expected;
};

class ConvertHostileTest : public ::testing::TestWithParam<HostileCase> {};

// A forged frame header followed by almost no data: refused before any large allocation, or
// stopped at the first missing byte, never decoded for minutes.
TEST_P(ConvertHostileTest, ForgedSizeFailsEarly) {
    const HostileCase& c = GetParam();
    const Bytes jpeg = test::badinput::DeclareSize(test::badinput::Photo(c.progressive), c.width, c.height);
    // `out` starts non-empty, so an empty result proves the failing call clears it.
    Bytes out = {1};
    const Status status = ConvertJpegBytes(jpeg.data(), jpeg.size(), 1000, {}, &out);
    EXPECT_EQ(status.failure, c.expected) << status.Reason();
    EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertHostileTest,
    ::testing::Values(
        // Its coefficients would need more than the memory limit (1 GiB without a budget).
        HostileCase{"Progressive20000Square", true, 20000, 20000, Failure::TooLarge},
        HostileCase{"Progressive65500Square", true, 65500, 65500, Failure::TooLarge},
        // A baseline picture of any size is decoded in strips: libjpeg runs out of data at once.
        HostileCase{"Baseline20000Square", false, 20000, 20000, Failure::Corrupt},
        HostileCase{"Baseline65500Square", false, 65500, 65500, Failure::Corrupt}),
    [](const auto& info) { return std::string(info.param.name); });

// Several sizes from one decode: the pre-shrink is the largest size's (here none), yet every
// size is as close to the exact average of the full picture as a decode of that size alone (which
// pre-shrinks the small ones).
TEST(DecodeSeveralSizesTest, EverySizeIsAsFaithfulAsItsOwnDecode) {
    JpegRecipe recipe;
    recipe.width = 1603;  // 8k + 3: the last block is partial at every pre-shrink
    recipe.height = 1205;
    recipe.hSamp = recipe.vSamp = 1;
    recipe.pixel = [](int x, int y, int c) { return std::uint8_t(((x / 7 + y / 5) % 2) * 180 + c * 20 + (x + y) % 37); };
    const Bytes jpeg = test::MakeJpeg(recipe);
    const Decoded full = MustDecode(jpeg);
    const std::vector<int> sides = {600, 150, 60};
    ReducedPhoto together;
    // The overload taking a list of sides decodes the picture once and makes all three sizes from
    // that decode.
    ASSERT_TRUE(DecodeReduced(jpeg.data(), jpeg.size(), sides, &together).ok());
    ASSERT_EQ(together.pictures.size(), sides.size());
    // 8 is the full-size decode, as 600 needs; alone, 150 and 60 would each pre-shrink.
    EXPECT_EQ(together.dctScale, 8);
    for (std::size_t i = 0; i < sides.size(); ++i) {
        ReducedPhoto alone;
        ASSERT_TRUE(DecodeReduced(jpeg.data(), jpeg.size(), sides[i], &alone).ok());
        const Picture& p = together.pictures[i];
        ASSERT_EQ(p.width, alone.pictures[0].width) << sides[i];
        ASSERT_EQ(p.height, alone.pictures[0].height) << sides[i];
        const std::vector<double> exact = AreaAverage(full, p.width, p.height);
        // The size made from the shared decode may be no more than 0.1 levels further from the
        // exact average than the one decoded for that size alone.
        EXPECT_LE(MeanAbsDifference(exact, p.pixels), MeanAbsDifference(exact, alone.pictures[0].pixels) + 0.1)
            << sides[i];
    }
}

}  // namespace
}  // namespace zentavo
