/*
 * Checks ReducedSize against a table of photo and edge shapes, each case named so a failure
 * reports which shape broke. The table shows several rules: a picture never grows, a longer side
 * already equal to the maximum stays as it is, a thin strip keeps at least one row or column, and
 * the longer side can come out just below the maximum.
 */
#include "scale/size_rule.h"

#include <gtest/gtest.h>

namespace zentavo {
namespace {

// The name becomes the test's name through the lambda at the end of the instantiation, so it may
// hold only letters, digits and underscores.
struct SizeCase {
    const char* name;
    int width, height, maxSide;
    // Compared whole by EXPECT_EQ, so PixelSize must support ==.
    PixelSize expected;
};

class ReducedSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ReducedSizeTest, MatchesTheSizeRule) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(ReducedSize(c.width, c.height, c.maxSide), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReducedSizeTest,
    ::testing::Values(
        SizeCase{"Landscape6000x4000", 6000, 4000, 1000, {1000, 666}},
        SizeCase{"Portrait4000x6000", 4000, 6000, 800, {533, 800}},
        SizeCase{"Camera5184x3456", 5184, 3456, 1000, {1000, 666}},
        SizeCase{"DoubleRoundingShort3872x2592", 3872, 2592, 1000, {999, 669}},
        SizeCase{"DoubleRoundingShort2592x3872", 2592, 3872, 1000, {669, 999}},
        SizeCase{"HalfExactNotReached1062x531", 1062, 531, 1000, {999, 499}},
        SizeCase{"Phone4032x3024", 4032, 3024, 1200, {1200, 900}},
        SizeCase{"Camera3264x2448", 3264, 2448, 800, {800, 600}},
        SizeCase{"Square1500", 1500, 1500, 1000, {1000, 1000}},
        SizeCase{"OnePixelOver1201x900", 1201, 900, 1200, {1200, 899}},
        SizeCase{"LongerSideEqualStays", 1200, 900, 1200, {1200, 900}},
        SizeCase{"SmallerNeverEnlarged", 640, 480, 800, {640, 480}},
        SizeCase{"ThinStripKeepsOneRow", 5000, 3, 800, {800, 1}},
        SizeCase{"ThinColumnKeepsOneColumn", 3, 5000, 800, {1, 800}},
        SizeCase{"MaxSideOne", 300, 200, 1, {1, 1}}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentavo
