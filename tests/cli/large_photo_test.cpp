// Very large photographs through the program as users run it: what one needs in memory decides
// whether it is converted, not its pixel count, and a refusal says what it needs and the limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jpeg/decode_estimate.h"
#include "scale/scale_to_fit.h"
#include "scale/size_rule.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo {
namespace {

struct LargeCase {
    const char* name;
    int width, height;
    bool progressive;
    std::vector<std::string> args;  // before the photo's folder
    int copyWidth = 0, copyHeight = 0;  // of the copy made; 0 x 0: refused
    int needsAtLeast = 0;  // MiB, when refused: at least its coefficients
};

class LargePhotoTest : public ::testing::TestWithParam<LargeCase> {};

// What the conversion of the case's photo at maximum side 1000 is estimated to need, in whole MiB
// rounded up, from the layout test::MakeFlatJpeg writes: YCbCr 4:2:0, several scans when progressive.
std::uint64_t EstimatedMiB(const LargeCase& c) {
    const PixelSize target = ReducedSize(c.width, c.height, 1000);
    DecodeShape shape;
    shape.width = c.width;
    shape.height = c.height;
    shape.components = 3;
    shape.hSamp[0] = shape.vSamp[0] = 2;
    shape.multiScan = c.progressive;
    shape.dctScale = ChooseDctScale(c.width, c.height, target.width, target.height);
    shape.targetWidth = target.width;
    shape.targetHeight = target.height;
    constexpr std::uint64_t kMiB = 1 << 20;
    return (EstimateDecodeMemory(shape).total + kMiB - 1) / kMiB;
}

TEST_P(LargePhotoTest, IsConvertedUnlessItsMemoryExceedsTheLimit) {
    const LargeCase& c = GetParam();
    test::TempDir dir;
    const std::string photo = dir.WriteFile("S/pano.jpg", "");
    test::WriteFileBytes(photo, test::MakeFlatJpeg(c.width, c.height, c.progressive));
    std::vector<std::string> args = c.args;
    args.push_back(dir / "S");
    const test::ProgramRun run = test::RunProgram(ZENTAVO_SHRINK_PATH, args, dir.path());
    ASSERT_EQ(run.failure, "");
    // The program prints the photo's path in its platform's syntax: compared slashed.
    const std::string text = test::Slashed(test::TextModeLines(run.err));
    const std::string copy = dir / "1000/S/pano.jpg";
    if (c.copyWidth > 0) {
        EXPECT_EQ(run.exitCode, 0) << text;
        test::Decoded decoded;
        ASSERT_TRUE(test::DecodeJpeg(test::ReadFileBytes(copy), &decoded));
        EXPECT_EQ(decoded.width, c.copyWidth);
        EXPECT_EQ(decoded.height, c.copyHeight);
        EXPECT_EQ(decoded.at(decoded.width / 2, decoded.height / 2, 0), 128);
        return;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(std::ifstream(copy).good()) << "a refused photo left a copy";
    // "PATH: too large (needs N MB, the limit is M MB: --max-memory)", then the summary.
    const std::string start = test::Slashed(photo) + ": too large (needs ";
    const std::string end = " MB, the limit is " + c.args[1] + " MB: --max-memory)\n" +
                            "zentavo-shrink: 0 of 1 images converted, 0 already up to date, 1 failed\n";
    ASSERT_EQ(text.substr(0, start.size()), start) << text;
    ASSERT_GT(text.size(), start.size() + end.size()) << text;
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
    const std::string needs = text.substr(start.size(), text.size() - start.size() - end.size());
    EXPECT_GE(std::atoi(needs.c_str()), c.needsAtLeast) << text;
    EXPECT_EQ(needs, std::to_string(EstimatedMiB(c))) << "not the estimate rounded up to whole MiB";
    EXPECT_EQ(needs.find_first_not_of("0123456789"), std::string::npos) << text;
}

// A baseline photo is decoded at 1/8 in strips of rows, whatever its pixel count; a progressive
// one holds every coefficient (6 bytes a pixel at 4:2:0 colour) until its last scan is read.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LargePhotoTest,
    ::testing::Values(
        LargeCase{"BaselinePanorama525Megapixels", 25000, 21000, false, {}, 1000, 840},
        LargeCase{"BaselinePanoramaInASmallBudget", 25000, 21000, false, {"--max-memory", "16"}, 1000, 840},
        LargeCase{"ProgressiveWithinTheBudget", 4000, 3000, true, {"--max-memory", "64"}, 1000, 750},
        LargeCase{"ProgressiveBeyondTheBudget", 4000, 3000, true, {"--max-memory", "32"}, 0, 0, 36},
        LargeCase{"ProgressivePanoramaBeyondTheBudget", 24000, 15000, true, {"--max-memory", "512"}, 0, 0, 1030},
        // Several workers, none of which could hold it even alone.
        LargeCase{"ProgressiveBeyondTheBudgetWithWorkers", 4000, 3000, true, {"--max-memory", "32", "--jobs", "4"},
                  0, 0, 36}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentavo
