#include "scale_to_fit.h"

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
};

class ScaleToFitTest : public ::testing::TestWithParam<ScaleCase> {};

// Overlap of [a0, a1) and [b0, b1).
long long Overlap(long long a0, long long a1, long long b0, long long b1) {
    const long long lo = a0 > b0 ? a0 : b0, hi = a1 < b1 ? a1 : b1;
    return hi > lo ? hi - lo : 0;
}

TEST_P(ScaleToFitTest, EveryPixelIsTheRoundedAreaAverage) {
    const ScaleCase& c = GetParam();
    std::mt19937 random(42);
    std::vector<std::uint8_t> source(std::size_t(c.sourceWidth) * c.sourceHeight * c.components);
    for (auto& v : source) v = static_cast<std::uint8_t>(random());

    Picture out;
    ScaleToFit scaler(c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight, c.components, &out);
    for (int y = 0; y < c.sourceHeight; ++y)
        scaler.AddRow(source.data() + std::size_t(y) * c.sourceWidth * c.components);
    ASSERT_TRUE(scaler.done());
    ASSERT_EQ(out.width, c.targetWidth);
    ASSERT_EQ(out.height, c.targetHeight);
    ASSERT_EQ(out.components, c.components);

    // Source pixel (i, j) spans [i*tw, (i+1)*tw) x [j*th, (j+1)*th); target pixel (x, y) spans
    // [x*sw, (x+1)*sw) x [y*sh, (y+1)*sh).
    const long long sw = c.sourceWidth, sh = c.sourceHeight, tw = c.targetWidth, th = c.targetHeight;
    for (int y = 0; y < c.targetHeight; ++y)
        for (int x = 0; x < c.targetWidth; ++x)
            for (int k = 0; k < c.components; ++k) {
                long long sum = 0;
                for (int j = 0; j < c.sourceHeight; ++j)
                    for (int i = 0; i < c.sourceWidth; ++i)
                        sum += Overlap(i * tw, (i + 1) * tw, x * sw, (x + 1) * sw) *
                               Overlap(j * th, (j + 1) * th, y * sh, (y + 1) * sh) *
                               source[(std::size_t(j) * c.sourceWidth + i) * c.components + k];
                const long long total = sw * sh;  // the weights of one target pixel
                const long long expected = (2 * sum + total) / (2 * total);
                ASSERT_EQ(out.row(y)[x * c.components + k], expected)
                    << "at " << x << "," << y << " component " << k;
            }
}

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
                      ScaleCase{"LargeRatio", 300, 4, 7, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleToFitTest, FlatAreasStayExactlyFlat) {
    // A flat picture must stay flat at every size: no weight may be lost or counted twice.
    const int w = 997, h = 13;
    std::vector<std::uint8_t> row(std::size_t(w) * 3, 201);
    for (int tw : {996, 500, 333, 7, 1}) {
        Picture out;
        ScaleToFit scaler(w, h, tw, 5, 3, &out);
        for (int y = 0; y < h; ++y) scaler.AddRow(row.data());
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

TEST_P(ChooseDctScaleTest, LeavesAtLeastTwoFoldForTheAveraging) {
    const DctCase& c = GetParam();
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
