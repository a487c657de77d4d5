// The record a copy carries and the date rule of the up-to-date test, on their own.
#include "batch/copy_record.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zentavo {
namespace {

// ---- dates on file systems with coarse times ---------------------------------------------------

struct TimeCase {
    const char* name;
    FileTime source;
    FileTime copy;
    bool same;
};

class SameFileTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SameFileTimeTest, CopyTimeStandsForTheSourceTime) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(SameFileTime(c.copy, c.source), c.same);
}

constexpr long kMs = 1000000;

INSTANTIATE_TEST_SUITE_P(
    Granularities, SameFileTimeTest,
    ::testing::Values(
        TimeCase{"Exact", {1700000001, 123456789}, {1700000001, 123456789}, true},
        TimeCase{"NtfsOrSmbTruncatesTo100ns", {1700000001, 123456789}, {1700000001, 123456700}, true},
        TimeCase{"MicrosecondsTruncated", {1700000001, 123456789}, {1700000001, 123456000}, true},
        TimeCase{"ExFatTruncatesTo10ms", {1700000001, 123456789}, {1700000001, 120 * kMs}, true},
        TimeCase{"WholeSecondTruncated", {1700000001, 999999999}, {1700000001, 0}, true},
        TimeCase{"WholeSecondRoundedUp", {1700000001, 500000000}, {1700000002, 0}, true},
        TimeCase{"FatTruncatesToEvenSecond", {1700000001, 500000000}, {1700000000, 0}, true},
        TimeCase{"FatRoundsUpToEvenSecond", {1700000001, 500000000}, {1700000002, 0}, true},
        TimeCase{"BeforeNineteenSeventyOnFat", {-3, 500000000}, {-4, 0}, true},
        // A copy that keeps nanoseconds keeps them exactly: one off means it was touched.
        TimeCase{"FineCopyOneNanosecondOff", {1700000001, 123456789}, {1700000001, 123456788}, false},
        TimeCase{"TenMillisecondsTooEarly", {1700000001, 123456789}, {1700000001, 110 * kMs}, false},
        TimeCase{"TwoSecondStepTooEarly", {1700000001, 500000000}, {1699999998, 0}, false},
        // A whole source second has nothing to round: two seconds later is a later edit.
        TimeCase{"WholeSourceSecondTwoSecondsLater", {1700000000, 0}, {1700000002, 0}, false},
        TimeCase{"WholeSourceSecondOneSecondEarlier", {1700000000, 0}, {1699999999, 0}, false},
        TimeCase{"EditedAnHourLater", {1700000001, 0}, {1700003601, 0}, false},
        TimeCase{"FarOutOfRangeOnlyExact", {90000000000, 1}, {90000000000, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- finding the record in the first bytes of a copy -------------------------------------------

using Bytes = std::vector<unsigned char>;

Bytes Segment(unsigned marker, const std::string& payload) {
    const std::size_t length = payload.size() + 2;
    Bytes s(2 + length);
    s[0] = 0xFF;
    s[1] = static_cast<unsigned char>(marker);
    s[2] = static_cast<unsigned char>(length >> 8);
    s[3] = static_cast<unsigned char>(length & 0xFF);
    std::copy(payload.begin(), payload.end(), s.begin() + 4);
    return s;
}

Bytes WithoutLastByte(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const std::string kRecord =
    "zentavo-shrink copy v1; src-size=5; src-mtime=1.000000002; max-side=1000; quality=75; reduction=1";
const Bytes kSoi{0xFF, 0xD8};
const Bytes kJfif = Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
const Bytes kAdobe = Segment(0xEE, std::string("Adobe\0\144\0\0\0\0\2", 12));
const Bytes kOurs = Segment(0xFE, kRecord);
const Bytes kDqt = Segment(0xDB, std::string(65, '\1'));

struct HeadCase {
    const char* name;
    Bytes head;
    bool found;
};

class FindCopyRecordTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(FindCopyRecordTest, FindsOnlyOurRecordAmongTheLeadingSegments) {
    const HeadCase& c = GetParam();
    std::string record;
    EXPECT_EQ(FindCopyRecord(c.head.data(), c.head.size(), &record), c.found);
    if (c.found) {
        EXPECT_EQ(record, kRecord);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Heads, FindCopyRecordTest,
    ::testing::Values(
        HeadCase{"AfterJfif", Join({kSoi, kJfif, kOurs, kDqt}), true},
        HeadCase{"AfterAdobe", Join({kSoi, kAdobe, kOurs, kDqt}), true},
        HeadCase{"RightAfterSoi", Join({kSoi, kOurs}), true},
        HeadCase{"AfterAStudioComment", Join({kSoi, kJfif, Segment(0xFE, "studio"), kOurs}), true},
        HeadCase{"NoRecord", Join({kSoi, kJfif, Segment(0xFE, "studio"), kDqt}), false},
        HeadCase{"CutByTheEndOfTheBlock", WithoutLastByte(Join({kSoi, kJfif, kOurs})), false},
        HeadCase{"BehindThePictureSegments", Join({kSoi, kJfif, kDqt, kOurs}), false},
        HeadCase{"NotAJpeg", Join({Bytes{0xFF, 0xD9}, kOurs}), false},
        HeadCase{"Empty", Bytes{}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyRecordForTest, NamesTheSourceFileAndTheSettingsOnly) {
    FileStamp source;
    source.size = 4123456;
    source.modified = {1700000001, 5};
    EXPECT_EQ(CopyRecordFor(source, {.maxSide = 800, .quality = 90}),
              "zentavo-shrink copy v1; src-size=4123456; src-mtime=1700000001.000000005; max-side=800; "
              "quality=90; reduction=" + std::to_string(kReductionVersion) + "; metadata=rights");
}

// Each setting that changes a copy's bytes must change its record, or a re-run would keep a copy
// made with other settings.
TEST(CopyRecordForTest, EverySettingOfTheCopyIsInTheRecord) {
    FileStamp source;
    const std::string longest(kMaxCopyrightBytes, 'x');
    const std::vector<CopySettings> settings = {
        {},
        {.maxSide = 800},
        {.quality = 90},
        {.maxKb = 200},
        {.metadata = MetadataPolicy::ProfileOnly},
        {.copyright = "\u00A9 Studio"},
        {.copyright = "\u00A9 Studi0"},
        {.maxSide = 65535, .quality = 100, .maxKb = 1 << 30, .copyright = longest},
    };
    std::vector<std::string> records;
    for (const CopySettings& s : settings) records.push_back(CopyRecordFor(source, s));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_LT(records[i].size(), 300u) << records[i];
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(records[i], records[j]);
    }
}

}  // namespace
}  // namespace zentavo
