/*
 * Tests ScaleToFit, the area-averaging downscaler, together with the kernel sets it runs on. The
 * main table builds a scaler with an output Picture and a kernel set, and feeds it every decoded
 * row through AddRow. It then requires done() and checks each output sample against an exact
 * integer brute force of the overlap-weighted average, rounded half up. Each shape runs once per
 * kernel set, and a test skips when ScaleKernelsOf returns null for a set. Photo-sized shapes
 * compare each set's bytes with the portable set's, one test checks the raw column pass for writes
 * past the row, and tables fix ChooseKernelSet and ChooseDctScale.
 */
#include "scale/scale_to_fit.h"
#include "scale/scale_kernels.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace zentavo {

// Found by argument lookup in the enum's own namespace.
void PrintTo(KernelSet set, std::ostream* os) {
    *os << (set == KernelSet::kAvx2 ? "avx2" : set == KernelSet::kSse2 ? "sse2" : "portable");
}

namespace {

// ---- the area average, against a brute-force sum over every source/target overlap ----------

enum class Fill {
    // Bytes from a fixed-seed std::mt19937, so every failure reproduces.
    kRandom,
    // 1 where x + y is even, else 0: 7 x 7 to 1 x 1 averages 25 of 49 ones, 8 x 49 to 4 x 1 (two
    // taps) 49 of 98, just at the rounding boundary, where 49 * (1.0 / 49) < 1 in doubles.
    kCheckerboard,
};

// One scaling shape. The scaler receives rows of DecodedSide(side, dctScale) samples rather than
// source-sized rows; dctScale 8 is the default.
struct ScaleCase {
    const char* name;
    int sourceWidth, sourceHeight, targetWidth, targetHeight, components;
    int dctScale = 8;  // the rows arrive decoded at dctScale/8
    Fill fill = Fill::kRandom;
};

// Reuses the PrintTo above, so test names and failure messages use the same words: "portable",
// "sse2" or "avx2".
std::string KernelName(KernelSet set) { return ::testing::PrintToString(set); }

// Failure messages name the case and the set, not their bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

// The set, or a skip where this machine lacks it.
#define KERNELS_OR_SKIP(set, kernels)                                                        \
    const ScaleKernels* kernels = ScaleKernelsOf(set);                                       \
    if (kernels == nullptr) GTEST_SKIP() << KernelName(set) << " kernels not on this machine"

// Every shape is crossed with each of the three sets.
const auto kEveryKernelSet = ::testing::Values(KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2);

class ScaleToFitTest : public ::testing::TestWithParam<std::tuple<ScaleCase, KernelSet>> {};

// Overlap of [a0, a1) and [b0, b1).
long long Overlap(long long a0, long long a1, long long b0, long long b1) {
    // For example, [0, 6) and [4, 10) give 2, and disjoint or touching ranges give 0.
    const long long lo = a0 > b0 ? a0 : b0, hi = a1 < b1 ? a1 : b1;
    return hi > lo ? hi - lo : 0;
}

TEST_P(ScaleToFitTest, EveryPixelIsTheRoundedAreaAverage) {
    const auto& [c, set] = GetParam();
    KERNELS_OR_SKIP(set, kernels);
    // The sample count in each direction comes from DecodedSide, so the source buffer and the
    // AddRow loop follow whatever decoded size dctScale implies.
    const int decodedWidth = DecodedSide(c.sourceWidth, c.dctScale);
    const int decodedHeight = DecodedSide(c.sourceHeight, c.dctScale);
    std::mt19937 random(42);
    std::vector<std::uint8_t> source(std::size_t(decodedWidth) * decodedHeight * c.components);
    for (std::size_t i = 0; i < source.size(); ++i) {
        const std::size_t pixel = i / c.components;
        // Parity is taken per pixel rather than per byte, so every component of a pixel gets the
        // same 0 or 1.
        source[i] = c.fill == Fill::kRandom ? static_cast<std::uint8_t>(random())
                                            : (pixel % decodedWidth + pixel / decodedWidth) % 2 == 0;
    }

    Picture out;
    ScaleToFit scaler(c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight, c.components, &out,
                      c.dctScale, kernels);
    // Exactly decodedHeight rows are added, each decodedWidth * components bytes long. done()
    // below checks that the scaler took that many as the full picture.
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
    // How many source pixels one decoded sample covers per side: 1 at dctScale 8, 2 at 4, 4 at 2
    // and 8 at 1. The min() in the sum trims the last sample when a side is not a multiple of k.
    const long long k = 8 / c.dctScale;
    for (int y = 0; y < c.targetHeight; ++y)
        for (int x = 0; x < c.targetWidth; ++x)
            for (int n = 0; n < c.components; ++n) {
                long long sum = 0;
                for (int j = 0; j < decodedHeight; ++j)
                    for (int i = 0; i < decodedWidth; ++i)
                        sum += Overlap(i * k * tw, std::min((i + 1) * k, sw) * tw, x * sw, (x + 1) * sw) *
                               Overlap(j * k * th, std::min((j + 1) * k, sh) * th, y * sh, (y + 1) * sh) *
                               source[(std::size_t(j) * decodedWidth + i) * c.components + n];
                // The decoded samples tile the whole source, so the weights of one target pixel
                // always add up to its area of sw * sh units.
                const long long total = sw * sh;  // the weights of one target pixel
                // Computes floor(sum / total + 1/2) with no floating point. In the HalfwayRow case
                // each target pixel covers 98 cells with weight 4 each, 49 of them ones. That
                // gives sum 196 and total 392, and (392 + 392) / 784 is 1, so an exact half rounds
                // up.
                const long long expected = (2 * sum + total) / (2 * total);
                ASSERT_EQ(out.row(y)[x * c.components + n], expected)
                    << "at " << x << "," << y << " component " << n;
            }
}

// The cases with dctScale below 8 use sides that are not multiples of 8 / dctScale, so the last
// decoded sample covers a partial block. The checkerboard cases sit exactly on or near the
// rounding boundary for 1, 3 and 4 components.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ScaleToFitTest,
    ::testing::Combine(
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
                      ScaleCase{"QuarterOnlyWidthPartial", 42, 32, 5, 4, 4, 2},
                      ScaleCase{"FiveTapsGrey", 17, 13, 5, 4, 1},
                      ScaleCase{"HalfwayToOnePixelGrey", 7, 7, 1, 1, 1, 8, Fill::kCheckerboard},
                      ScaleCase{"HalfwayToOnePixel", 7, 7, 1, 1, 3, 8, Fill::kCheckerboard},
                      ScaleCase{"HalfwayToOnePixelCmyk", 7, 7, 1, 1, 4, 8, Fill::kCheckerboard},
                      ScaleCase{"HalfwayRowGrey", 8, 49, 4, 1, 1, 8, Fill::kCheckerboard},
                      ScaleCase{"HalfwayRow", 8, 49, 4, 1, 3, 8, Fill::kCheckerboard},
                      ScaleCase{"HalfwayRowCmyk", 8, 49, 4, 1, 4, 8, Fill::kCheckerboard}),
    kEveryKernelSet),
    [](const auto& info) {
        // Joins the shape and the set, as in "Half_avx2"; the two are needed together to keep each
        // name unique.
        return std::string(std::get<0>(info.param).name) + "_" + KernelName(std::get<1>(info.param));
    });

// 997 columns of value 201 are scaled to several widths. If any weight were lost or counted twice,
// some output value would move away from 201.
TEST(ScaleToFitTest, FlatAreasStayExactlyFlat) {
    // A flat picture must stay flat at every size: no weight may be lost or counted twice.
    const int w = 997, h = 13;
    // One row buffer serves as every input row, since AddRow is given a pointer on each call.
    std::vector<std::uint8_t> row(std::size_t(w) * 3, 201);
    for (int tw : {996, 500, 333, 7, 1}) {
        Picture out;
        ScaleToFit scaler(w, h, tw, 5, 3, &out);
        for (int y = 0; y < h; ++y) scaler.AddRow(row.data());
        for (std::uint8_t v : out.pixels) ASSERT_EQ(v, 201) << "target width " << tw;
    }
}

// ---- the kernel sets ---------------------------------------------------------------------

// Photo-sized shapes, too large for the brute force above: every set must give the portable
// set's bytes. Rows with weights of 2^15 and more take the single-row pass.
class KernelSetTest : public ::testing::TestWithParam<std::tuple<ScaleCase, KernelSet>> {};

// Uses seed 7 and draws a fresh row for each AddRow. Two calls with the same case therefore feed
// identical pixels, and only the kernel set differs.
Picture ScaleRandom(const ScaleCase& c, const ScaleKernels* kernels) {
    const int decodedWidth = DecodedSide(c.sourceWidth, c.dctScale);
    const int decodedHeight = DecodedSide(c.sourceHeight, c.dctScale);
    std::mt19937 random(7);
    std::vector<std::uint8_t> row(std::size_t(decodedWidth) * c.components);
    Picture out;
    ScaleToFit scaler(c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight, c.components, &out,
                      c.dctScale, kernels);
    for (int y = 0; y < decodedHeight; ++y) {
        for (auto& v : row) v = static_cast<std::uint8_t>(random());
        scaler.AddRow(row.data());
    }
    return out;
}

// The portable set is the reference, and only the first differing sample is reported, by its
// index.
TEST_P(KernelSetTest, SameBytesAsPortable) {
    const auto& [c, set] = GetParam();
    KERNELS_OR_SKIP(set, kernels);
    const Picture expected = ScaleRandom(c, ScaleKernelsOf(KernelSet::kPortable));
    const Picture actual = ScaleRandom(c, kernels);
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
    for (std::size_t i = 0; i < expected.pixels.size(); ++i)
        ASSERT_EQ(actual.pixels[i], expected.pixels[i]) << "at sample " << i;
}

// In HeavyRows the target height is close to the source height, so in the brute force's units one
// source row can weigh up to 33001. That is above 2^15 and reaches the single-row pass named
// above.
INSTANTIATE_TEST_SUITE_P(
    Photos, KernelSetTest,
    ::testing::Combine(::testing::Values(ScaleCase{"Rgb", 1283, 861, 500, 336, 3},
                                         ScaleCase{"RgbQuarter", 4093, 2731, 500, 333, 3, 2},
                                         ScaleCase{"CmykEighth", 6001, 3999, 350, 233, 4, 1},
                                         ScaleCase{"GreyFewTaps", 1283, 861, 999, 670, 1},
                                         ScaleCase{"GreyManyTaps", 2569, 1607, 301, 188, 1},
                                         ScaleCase{"HeavyRows", 37, 40000, 17, 33001, 3}),
                       kEveryKernelSet),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + KernelName(std::get<1>(info.param));
    });

// The column passes of each set on a one-tap plan (weight 2, total 2: every pixel is its column
// sum): the row's bytes exactly, and not one byte past its end.
TEST(ColumnPassTest, WritesTheRowAndNothingPastIt) {
    // Sets missing on this machine are skipped with continue rather than GTEST_SKIP, so the
    // remaining sets still run.
    for (KernelSet set : {KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2}) {
        const ScaleKernels* kernels = ScaleKernelsOf(set);
        if (kernels == nullptr) continue;
        for (int components : {1, 3, 4}) {
            for (int width : {1, 5, 8}) {
                const ColumnPass pass = kernels->columnPass(components, 1);
                // Target t starts at column t with weight 2, so each output takes exactly one
                // column sum.
                std::vector<std::uint32_t> firsts(width), weights(width, 2);
                // At least one slot is kept per target, even when wideStride is 0.
                std::vector<double> wideWeights(std::size_t(width) * std::max(pass.wideStride, 1), 0.0);
                for (int t = 0; t < width; ++t) {
                    firsts[t] = t;
                    wideWeights[std::size_t(t) * pass.wideStride] = 2.0;
                }
                const std::size_t n = std::size_t(width) * components;
                std::vector<std::uint32_t> sums(n + 4 * components, 0);  // with the zero columns
                // Values run from 1 to 250, so each fits a byte and neighbouring samples differ.
                for (std::size_t i = 0; i < n; ++i) sums[i] = 1 + i * 7 % 250;
                // The weight is 2 and the divisor is built for 2, so an exact pass returns each
                // sum unchanged.
                const ColumnPlan plan{components, 1, width, firsts.data(), weights.data(), wideWeights.data(),
                                      DivisorFor(2)};
                constexpr std::uint8_t kGuard = 0xEE;
                // Eight guard bytes follow the row; the loop below fails on any of them that a
                // pass overwrote.
                std::vector<std::uint8_t> dst(n + 8, kGuard);
                pass.average(plan, sums.data(), dst.data());
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(dst[i], sums[i]) << KernelName(set) << ", " << components << " components, width "
                                               << width << ", sample " << i;
                for (std::size_t i = n; i < dst.size(); ++i)
                    ASSERT_EQ(dst[i], kGuard) << KernelName(set) << ", " << components << " components, width "
                                              << width << ": byte " << i - n << " past the row written";
            }
        }
    }
}

// A requested set name, the best set the machine offers, and the set that must be chosen.
struct ChoiceCase {
    const char* request;
    KernelSet best, expected;
};

TEST(ChooseKernelSetTest, AskedForWhereThereElseTheBest) {
    // A named set is used when it does not exceed the best one; otherwise the best is used. Empty
    // or unknown text, such as "AVX512", also falls back to the best.
    const ChoiceCase cases[] = {
        {"portable", KernelSet::kAvx2, KernelSet::kPortable},
        {"sse2", KernelSet::kAvx2, KernelSet::kSse2},
        {"avx2", KernelSet::kAvx2, KernelSet::kAvx2},
        {"avx2", KernelSet::kSse2, KernelSet::kSse2},      // an old PC
        {"sse2", KernelSet::kPortable, KernelSet::kPortable},  // not x86
        {"", KernelSet::kAvx2, KernelSet::kAvx2},
        {"AVX512", KernelSet::kSse2, KernelSet::kSse2},
    };
    for (const ChoiceCase& c : cases)
        EXPECT_EQ(ChooseKernelSet(c.request, c.best), c.expected)
            << "\"" << c.request << "\" with the best " << KernelName(c.best);
}

// ---- the libjpeg pre-shrink ---------------------------------------------------------------

struct DctCase {
    // A picture size, a target size, and the dctScale expected, which the table restricts to 1, 2,
    // 4 or 8.
    const char* name;
    int width, height, targetWidth, targetHeight;
    int expected;
};

class ChooseDctScaleTest : public ::testing::TestWithParam<DctCase> {};

TEST_P(ChooseDctScaleTest, LeavesAtLeastTwoFoldForTheAveraging) {
    const DctCase& c = GetParam();
    EXPECT_EQ(ChooseDctScale(c.width, c.height, c.targetWidth, c.targetHeight), c.expected);
}

// Each side must keep at least two-fold over the target after the pre-shrink, with the decoded
// size rounded up. For 6000 to 1000, scale 4 gives 3000 but scale 2 gives only 1500, so the answer
// is 4. For 5000x3 to 800x1, scale 4 gives a height of 2, exactly twice 1, while scale 2 leaves a
// width of 1250, below 1600. A reduction under two-fold keeps full size, 8.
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
