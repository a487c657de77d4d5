/*
 * Tests the area-average scaler and the choice of libjpeg pre-shrink. ScaleToFit takes decoded
 * rows one at a time through AddRow and fills the Picture it was given. The first test checks each
 * output sample against a brute-force weighted sum over every decoded sample. A second test checks
 * that a flat picture stays flat. A table then pins ChooseDctScale, which picks how far libjpeg
 * shrinks the picture before the averaging.
 */
#include "scale_to_fit.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace zentavo {
namespace {

// ---- the area average, against a brute-force sum over every source/target overlap ----------

struct ScaleCase {
    const char* name;
    int sourceWidth, sourceHeight, targetWidth, targetHeight, components;
    // Only 8, 4, 2 and 1 appear, giving k = 8 / dctScale source pixels per decoded sample on each
    // side; for example, 2 gives k = 4.
    int dctScale = 8;  // the rows arrive decoded at dctScale/8
};

class ScaleToFitTest : public ::testing::TestWithParam<ScaleCase> {};

// Overlap of [a0, a1) and [b0, b1).
long long Overlap(long long a0, long long a1, long long b0, long long b1) {
    const long long lo = a0 > b0 ? a0 : b0, hi = a1 < b1 ? a1 : b1;
    return hi > lo ? hi - lo : 0;
}

TEST_P(ScaleToFitTest, EveryPixelIsTheRoundedAreaAverage) {
    const ScaleCase& c = GetParam();
    const int decodedWidth = DecodedSide(c.sourceWidth, c.dctScale);
    const int decodedHeight = DecodedSide(c.sourceHeight, c.dctScale);
    // A fixed seed makes a failing case reproduce with the same pixels.
    std::mt19937 random(42);
    // The size is computed in size_t so the product cannot overflow int.
    std::vector<std::uint8_t> source(std::size_t(decodedWidth) * decodedHeight * c.components);
    for (auto& v : source) v = static_cast<std::uint8_t>(random());

    Picture out;
    ScaleToFit scaler(c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight, c.components, &out,
                      c.dctScale);
    // Exactly one AddRow per decoded row; done() is asserted only after the last one.
    for (int y = 0; y < decodedHeight; ++y)
        scaler.AddRow(source.data() + std::size_t(y) * decodedWidth * c.components);
    ASSERT_TRUE(scaler.done());
    ASSERT_EQ(out.width, c.targetWidth);
    ASSERT_EQ(out.height, c.targetHeight);
    ASSERT_EQ(out.components, c.components);

    // Decoded sample (i, j) covers the source pixels [i*k, min((i+1)*k, sw)) x [j*k, min((j+1)*k, sh))
    // with k = 8 / dctScale; scaled by tw (th) it spans whole units, and target pixel (x, y) spans
    // [x*sw, (x+1)*sw) x [y*sh, (y+1)*sh).
    const long long sw = c.sourceWidth, sh = c.sourceHeight, tw = c.targetWidth, th = c.targetHeight;
    // Scaling source coordinates by tw and target coordinates by sw puts both grids on integer
    // boundaries. In the Half case (8 to 4), target pixel 0 spans [0, 8), and source pixels 0 and
    // 1 each overlap it by 4.
    const long long k = 8 / c.dctScale;
    for (int y = 0; y < c.targetHeight; ++y)
        for (int x = 0; x < c.targetWidth; ++x)
            for (int n = 0; n < c.components; ++n) {
                long long sum = 0;
                // The std::min clips the last decoded sample to the source edge, so a partial last
                // block weighs only the pixels it really covers.
                for (int j = 0; j < decodedHeight; ++j)
                    for (int i = 0; i < decodedWidth; ++i)
                        sum += Overlap(i * k * tw, std::min((i + 1) * k, sw) * tw, x * sw, (x + 1) * sw) *
                               Overlap(j * k * th, std::min((j + 1) * k, sh) * th, y * sh, (y + 1) * sh) *
                               source[(std::size_t(j) * decodedWidth + i) * c.components + n];
                // The horizontal overlaps for one target pixel add up to sw and the vertical ones
                // to sh, so the weights sum to sw * sh.
                const long long total = sw * sh;  // the weights of one target pixel
                // Rounds half up in integers; a true average of 100.5 gives (201t + t) / (2t) =
                // 101.
                const long long expected = (2 * sum + total) / (2 * total);
                ASSERT_EQ(out.row(y)[x * c.components + n], expected)
                    << "at " << x << "," << y << " component " << n;
            }
}

// The optional last field is dctScale. The PartialLastBlock sizes leave a clipped last block; for
// example, 45 at k = 8 leaves a last block of 5 pixels.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ScaleToFitTest,
    ::testing::Values(ScaleCase{"Unchanged", 7, 5, 7, 5, 3},
                      ScaleCase{"Half", 8, 6, 4, 3, 3},
                      ScaleCase{"ThreeToTwo", 9, 6, 6, 4, 1},
                      ScaleCase{"JustBelow", 13, 11, 12, 10, 3},
                      ScaleCase{"Fractional", 17, 13, 5, 4, 4},
                      ScaleCase{"OnlyWidth", 10, 7, 3, 7, 3},
                      ScaleCase{"OnlyHeight", 6, 10, 6, 3, 1},
                      ScaleCase{"ToOnePixel", 9, 7, 1, 1, 3},
                      ScaleCase{"ThinToOneRow", 31, 2, 12, 1, 3},
                      ScaleCase{"LargeRatio", 300, 4, 7, 1, 1},
                      ScaleCase{"PhotoProportions", 64, 40, 25, 16, 3},
                      ScaleCase{"PhotoProportionsOdd", 61, 37, 23, 14, 3},
                      ScaleCase{"PhotoProportionsGrey", 67, 43, 26, 17, 1},
                      ScaleCase{"EighthPartialLastBlock", 45, 27, 2, 1, 3, 1},
                      ScaleCase{"QuarterPartialLastBlock", 43, 29, 5, 4, 3, 2},
                      ScaleCase{"HalfPartialLastBlock", 37, 23, 9, 5, 1, 4},
                      ScaleCase{"HalfAlignedBlocks", 36, 24, 9, 6, 3, 4},
                      ScaleCase{"QuarterOnlyWidthPartial", 42, 32, 5, 4, 4, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs with the default dctScale. Widths of 996 down to 1 give uneven ratios against 997, so the
// area boundaries cut through source pixels.
TEST(ScaleToFitTest, FlatAreasStayExactlyFlat) {
    // A flat picture must stay flat at every size: no weight may be lost or counted twice.
    const int w = 997, h = 13;
    std::vector<std::uint8_t> row(std::size_t(w) * 3, 201);
    for (int tw : {996, 500, 333, 7, 1}) {
        Picture out;
        ScaleToFit scaler(w, h, tw, 5, 3, &out);
        for (int y = 0; y < h; ++y) scaler.AddRow(row.data());
        // A lost weight would pull a value below 201, and a weight counted twice would push it
        // above.
        for (std::uint8_t v : out.pixels) ASSERT_EQ(v, 201) << "target width " << tw;
    }
}

// ---- the libjpeg pre-shrink ---------------------------------------------------------------

struct DctCase {
    const char* name;
    int width, height, targetWidth, targetHeight;
    int expected;
};

class ChooseDctScaleTest : public ::testing::TestWithParam<DctCase> {};

// The table shows the chosen scale keeps the decoded size at least twice the target. For example,
// 6000 at half is 3000, which is at least 2 × 1000, while quarter would give only 1500.
TEST_P(ChooseDctScaleTest, LeavesAtLeastTwoFoldForTheAveraging) {
    const DctCase& c = GetParam();
    // In RoundedUpSizeCounts, 7997 / 4 counts as 2000, just reaching 2 × 1000, and the expected
    // scale is 2. In NeverSevenEighths, half gives 1280, below 2000, so the full size (8) is
    // expected.
    EXPECT_EQ(ChooseDctScale(c.width, c.height, c.targetWidth, c.targetHeight), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChooseDctScaleTest,
    ::testing::Values(DctCase{"Camera6000x4000At1000SkipsThreeEighths", 6000, 4000, 1000, 666, 4},
                      DctCase{"ExactlyTwoFoldAtQuarter", 8000, 6000, 1000, 750, 2},
                      DctCase{"EighthForHugeReduction", 16000, 12000, 1000, 750, 1},
                      DctCase{"RoundedUpSizeCounts", 7997, 5997, 1000, 750, 2},
                      DctCase{"NoReductionFullSize", 1200, 900, 1200, 900, 8},
                      DctCase{"SlightReductionFullSize", 1201, 900, 1200, 899, 8},
                      DctCase{"HalfForFourFold", 3999, 2000, 1000, 500, 4},
                      DctCase{"UnderTwoFoldFullSize", 1999, 1000, 1000, 500, 8},
                      DctCase{"ThinPicture", 5000, 3, 800, 1, 4},
                      DctCase{"NeverSevenEighths", 2560, 1600, 1000, 625, 8}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentavo
