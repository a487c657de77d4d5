// Fitting a copy under a size limit: the highest quality that fits, found by encoding only.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jpeg/jpeg_writer.h"
#include "batch/size_limit.h"

namespace zentavo {
namespace {

// A stand-in encoder whose file is `bytesPerQuality * quality` bytes long.
struct LinearEncoder {
    // Each quality step adds this many bytes, so the file size rises strictly with quality; with
    // 100, quality q gives 100 × q bytes.
    std::size_t bytesPerQuality;
    // Every quality asked for, in call order; the parameterised test bounds its length to check
    // that the search encodes only a few times.
    std::vector<int> tried;
    Status operator()(int quality, std::vector<std::uint8_t>* out) {
        tried.push_back(quality);
        // Every byte holds the quality, so out.front() shows which encode's bytes were handed
        // back.
        out->assign(bytesPerQuality * static_cast<std::size_t>(quality), std::uint8_t(quality));
        return Status::Ok();
    }
};

struct LimitCase {
    const char* name;
    int maxQuality;
    std::size_t limit;
    int expectedQuality;  // 0: cannot fit
};

class EncodeWithinLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(EncodeWithinLimitTest, TakesTheHighestQualityThatFits) {
    const LimitCase& c = GetParam();
    // At 100 bytes per quality, a limit L fits quality L / 100 at most: a limit of 6099 takes 60,
    // because 61 would make 6100 bytes.
    LinearEncoder encoder{100, {}};
    std::vector<std::uint8_t> out;
    int quality = -1;
    const Status status = EncodeWithinLimit(
        [&](int q, std::vector<std::uint8_t>* o) { return encoder(q, o); }, c.maxQuality, c.limit, &out, &quality);
    if (c.expectedQuality == 0) {
        EXPECT_EQ(status.failure, Failure::CannotFit);
        EXPECT_TRUE(out.empty());
        // The KB figure is the limit divided by 1024, rounded down: a limit of 2499 reads "cannot
        // fit in 2 KB".
        EXPECT_EQ(status.Reason(), "cannot fit in " + std::to_string(c.limit / 1024) + " KB");
        return;
    }
    ASSERT_TRUE(status.ok()) << status.Reason();
    EXPECT_EQ(quality, c.expectedQuality);
    // The bytes handed back are those of that quality's encode, not of the last one tried.
    EXPECT_EQ(out.size(), 100u * static_cast<std::size_t>(c.expectedQuality));
    EXPECT_EQ(out.front(), std::uint8_t(c.expectedQuality));
    // Eight encodes are too few to step down one quality at a time from 75 to 60, so a walk down
    // one by one would fail here.
    EXPECT_LE(encoder.tried.size(), 8u);
}

// Together, LowestAllowed and BelowTheLowestAllowed only hold if kLowestLimitQuality is 25. The
// two cases that start at quality 10 show that a given quality below that lowest is the only one
// tried: 1000 bytes fits, 999 does not.
INSTANTIATE_TEST_SUITE_P(
    Limits, EncodeWithinLimitTest,
    ::testing::Values(LimitCase{"FitsAtTheGivenQuality", 75, 7500, 75},
                      LimitCase{"FitsLower", 75, 6099, 60},
                      LimitCase{"ExactlyAtALowerQuality", 75, 4000, 40},
                      LimitCase{"LowestAllowed", 75, 2500, kLowestLimitQuality},
                      LimitCase{"BelowTheLowestAllowed", 75, 2499, 0},
                      LimitCase{"GivenQualityBelowTheLowest", 10, 1000, 10},
                      LimitCase{"GivenQualityBelowTheLowestTooLarge", 10, 999, 0},
                      LimitCase{"HundredFitsLower", 100, 9999, 99}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeWithinLimitTest, RealCopyLandsJustUnderTheLimit) {
    Picture picture;
    picture.width = 320;
    picture.height = 240;
    picture.components = 3;
    picture.pixels.resize(picture.stride() * picture.height);
    // A fixed-seed linear congruential sequence gives the same noisy picture on every run; noise
    // compresses poorly, so the size keeps rising with quality.
    std::uint32_t noise = 12345;
    for (std::uint8_t& v : picture.pixels) {
        noise = noise * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(noise >> 24);
    }
    const auto encode = [&](int q, std::vector<std::uint8_t>* o) { return EncodeJpeg(picture, {}, q, o); };
    std::vector<std::uint8_t> at50;
    ASSERT_TRUE(encode(50, &at50).ok());

    std::vector<std::uint8_t> out;
    int quality = 0;
    // The limit is the exact size at quality 50, so 50 always fits and the search may go up to 90.
    ASSERT_TRUE(EncodeWithinLimit(encode, 90, at50.size(), &out, &quality).ok());
    EXPECT_GE(quality, 50);
    EXPECT_LE(out.size(), at50.size());
    std::vector<std::uint8_t> oneHigher;
    // If one quality higher is over the limit, the quality returned was the highest that fits.
    ASSERT_TRUE(encode(quality + 1, &oneHigher).ok());
    EXPECT_GT(oneHigher.size(), at50.size());
}

}  // namespace
}  // namespace zentavo
