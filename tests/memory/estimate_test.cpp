// The memory estimate of a photo against what its conversion really allocates, libjpeg included,
// and the batch's budget holding the workers to it.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "batch/batch_run.h"
#include "batch/convert.h"
#include "counting_malloc.h"
#include "jpeg/decode_estimate.h"
#include "jpeg/jpeg_reader.h"
#include "platform/memory_budget.h"
#include "platform/pixel_allocator.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

struct EstimateCase {
    std::string name;
    int width, height, components, hSamp, vSamp;
    bool progressive;
    int maxSide;
    bool scanPerComponent = false;  // sequential, one scan per component
};

class EstimateTest : public ::testing::TestWithParam<EstimateCase> {};

// The estimate must cover the real peak, less 64 KiB for glibc's bookkeeping, and not overshoot it
// by more than a quarter plus 512 KiB (the fixed part weighs on small pictures), plus the two
// blocks of the reduced picture's size it allows for turning and encoding, which these smooth,
// unturned test pictures do not need.
TEST_P(EstimateTest, CoversTheRealPeakOfTheConversion) {
    const EstimateCase& c = GetParam();
    test::JpegRecipe recipe;
    recipe.width = c.width;
    recipe.height = c.height;
    recipe.components = c.components;
    recipe.hSamp = c.hSamp;
    recipe.vSamp = c.vSamp;
    recipe.progressive = c.progressive;
    recipe.quality = 90;
    if (c.scanPerComponent) {
        for (int component = 0; component < c.components; ++component)
            recipe.scans.push_back({component, 0, 63, 0, 0});
    }
    const test::Bytes jpeg = test::MakeJpeg(recipe);

    std::uint64_t estimate = 0;
    std::int64_t pictureBytes = 0;
    {
        MemoryBudget budget(std::uint64_t(1) << 40);
        ReducedPhoto photo;
        ASSERT_TRUE(DecodeReduced(jpeg.data(), jpeg.size(), c.maxSide, &photo, true, &budget).ok());
        estimate = photo.memory.bytes();
        pictureBytes = std::int64_t(PixelAllocationBytes(photo.pictures[0].pixels.size()));
    }

    std::vector<unsigned char> out;
    const std::int64_t before = test::AllocatedBytes();
    test::ResetAllocationPeak();
    ASSERT_TRUE(ConvertJpegBytes(jpeg.data(), jpeg.size(), c.maxSide, {}, &out).ok());
    const std::int64_t peak = test::PeakAllocatedBytes() - before;
    ASSERT_GT(peak, 0) << "the allocation count is not running";

    RecordProperty("estimate", std::to_string(estimate));
    RecordProperty("peak", std::to_string(peak));
    EXPECT_GE(std::int64_t(estimate), peak - 64 * 1024);
    EXPECT_LE(std::int64_t(estimate), peak + peak / 4 + 512 * 1024 + 2 * pictureBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, EstimateTest,
    ::testing::Values(
        EstimateCase{"Baseline420Eighth", 2400, 1600, 3, 2, 2, false, 150},
        EstimateCase{"Baseline420Half", 2400, 1600, 3, 2, 2, false, 500},
        EstimateCase{"Baseline420Full", 1200, 900, 3, 2, 2, false, 1000},
        EstimateCase{"Baseline444Quarter", 2400, 1600, 3, 1, 1, false, 250},
        EstimateCase{"Baseline422Half", 2400, 1600, 3, 2, 1, false, 500},
        EstimateCase{"BaselineGrey", 2400, 1600, 1, 1, 1, false, 500},
        EstimateCase{"BaselineCmyk", 2400, 1600, 4, 1, 1, false, 500},
        EstimateCase{"BaselineUnreduced", 1000, 700, 3, 2, 2, false, 4000},
        EstimateCase{"Progressive420Eighth", 2400, 1600, 3, 2, 2, true, 150},
        EstimateCase{"Progressive420Half", 2400, 1600, 3, 2, 2, true, 500},
        EstimateCase{"Progressive444Half", 2400, 1600, 3, 1, 1, true, 500},
        EstimateCase{"Progressive422Full", 1200, 900, 3, 2, 1, true, 1000},
        EstimateCase{"ProgressiveGrey", 2400, 1600, 1, 1, 1, true, 500},
        EstimateCase{"ProgressiveCmyk", 2400, 1600, 4, 1, 1, true, 500},
        EstimateCase{"ProgressiveOddSize", 2399, 1597, 3, 2, 2, true, 300},
        EstimateCase{"SequentialScanPerComponent", 2400, 1600, 3, 2, 2, false, 500, true}),
    [](const auto& info) { return info.param.name; });

// A budget that holds one photo but not two makes the batch's workers decode one photo at a time:
// the peak of four workers stays near that of one photo on its own (four at once would take about
// four times as much).
TEST(BatchBudgetTest, ATinyBudgetDecodesOnePhotoAtATime) {
    test::TempDir tmp;
    test::JpegRecipe recipe;
    recipe.width = 3200;
    recipe.height = 2400;
    recipe.progressive = true;  // holds every coefficient while it decodes
    const test::Bytes photo = test::MakeJpeg(recipe);
    for (const char* name : {"one/a.jpg", "W/a.jpg", "W/b.jpg", "W/c.jpg", "W/d.jpg"})
        test::WriteFileBytes(tmp.WriteFile(name, ""), photo);
    BatchProgress quiet;
    BatchOptions options;
    options.jobs = 1;

    std::int64_t before = test::AllocatedBytes();
    test::ResetAllocationPeak();
    const BatchResult one = RunBatch({tmp / "one/a.jpg"}, "1000", quiet, options);
    const std::int64_t onePeak = test::PeakAllocatedBytes() - before;
    ASSERT_EQ(one.converted, 1u);

    std::uint64_t need = 0;
    {
        MemoryBudget budget(std::uint64_t(1) << 40);
        ReducedPhoto reduced;
        ASSERT_TRUE(DecodeReduced(photo.data(), photo.size(), 1000, &reduced, true, &budget).ok());
        need = reduced.memory.bytes();
    }
    options.jobs = 4;
    options.maxMemory = need + need / 2;
    before = test::AllocatedBytes();
    test::ResetAllocationPeak();
    const BatchResult all = RunBatch({tmp / "W"}, "1000", quiet, options);
    const std::int64_t allPeak = test::PeakAllocatedBytes() - before;
    ASSERT_EQ(all.converted, 4u);
    RecordProperty("one", std::to_string(onePeak));
    RecordProperty("four", std::to_string(allPeak));
    EXPECT_LT(allPeak, onePeak * 3 / 2) << "one photo alone peaked at " << onePeak;
}

}  // namespace
}  // namespace zentavo
