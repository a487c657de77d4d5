// The record a copy carries and the date rule of the up-to-date test, on their own.
#include "batch/copy_record.h"
#include "batch/sha256.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zentavo {
namespace {

// ---- dates on file systems with coarse times ---------------------------------------------------

struct TimeCase {
    // The source's modification time.
    const char* name;
    FileTime source;
    // The time read back from the copy, as the target file system kept it.
    FileTime copy;
    // Whether SameFileTime must take the copy as standing for the source.
    bool same;
};

class SameFileTimeTest : public ::testing::TestWithParam<TimeCase> {};

// SameFileTime takes the copy first and the source second; the order matters because only the copy
// is allowed to be coarser.
TEST_P(SameFileTimeTest, CopyTimeStandsForTheSourceTime) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(SameFileTime(c.copy, c.source), c.same);
}

// Nanoseconds in a millisecond: 120 * kMs is 0.120 s, what a 10 ms step leaves of 0.123456789.
constexpr long kMs = 1000000;

// The copy counts as the same when it is the source cut down to a coarser step (100 ns, 1 µs, 10
// ms, 1 s, 2 s) or rounded up to the next step where there was a fraction to round: source
// 1700000001.5 matches 1700000000 (even second below) and 1700000002, but source 1700000000.0 does
// not match 1700000002. Before 1970, -2.5 s cut to an even second gives -4. Far out of range, only
// an exact match would count.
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

// Builds one JPEG marker segment: FF, the marker, then a big-endian length that counts its own two
// bytes plus the payload; the payload "studio" gives FF FE 00 08 and the six letters.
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

// Dropping one byte leaves the last segment's declared length running past the end of the block.
Bytes WithoutLastByte(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// FindCopyRecord must hand this payload back unchanged when it finds it, while the "studio"
// comment is never taken for it.
const std::string kRecord =
    "zentavo-shrink copy v1; src-size=5; src-mtime=1.000000002; max-side=1000; quality=75; reduction=1";
const Bytes kSoi{0xFF, 0xD8};
// The payload is built with an explicit length because it holds NUL bytes, at which a plain
// C-string conversion would stop.
const Bytes kJfif = Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
const Bytes kAdobe = Segment(0xEE, std::string("Adobe\0\144\0\0\0\0\2", 12));
const Bytes kOurs = Segment(0xFE, kRecord);
// A quantization-table segment (0xDB) with a 65-byte payload; it belongs to the picture data, and
// a record placed after it is not found.
const Bytes kDqt = Segment(0xDB, std::string(65, '\1'));

struct HeadCase {
    const char* name;
    Bytes head;
    bool found;
};

// Each case's head is searched whole; the record text is checked only when one is expected.
class FindCopyRecordTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(FindCopyRecordTest, FindsOnlyOurRecordAmongTheLeadingSegments) {
    const HeadCase& c = GetParam();
    std::string record;
    EXPECT_EQ(FindCopyRecord(c.head.data(), c.head.size(), &record), c.found);
    if (c.found) {
        EXPECT_EQ(record, kRecord);
    }
}

// The record is found right after SOI or among the leading APP and comment segments, but not after
// DQT, not when its segment is cut short, not behind FF D9 in place of SOI, and not in an empty
// block.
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

// A camera original's modification time is its capture time: the record holds a digest of the
// source's size and time with the settings, and none of the values.
TEST(CopyRecordForTest, RevealsNothingOfTheSourceOrTheSettings) {
    // Each value below is distinctive enough that its text could not appear in a hex digest by
    // chance in a way the checks would miss, except for the digits the find loop looks for.
    FileStamp source;
    source.size = 4123456;
    source.modified = {1700000001, 5};
    const std::string record = CopyRecordFor(source, {.maxSide = 800, .quality = 90, .copyright = "Studio"});
    // A v2 record is this prefix and 64 lowercase hex digits, the 32-byte SHA-256 digest written
    // out two digits per byte.
    const std::string start = "zentavo-shrink copy v2; sha256=";
    ASSERT_EQ(record.size(), start.size() + 64) << record;
    EXPECT_EQ(record.substr(0, start.size()), start);
    EXPECT_EQ(record.find_first_not_of("0123456789abcdef", start.size()), std::string::npos) << record;
    for (const char* value : {"4123456", "1700000001", "800", "Studio"})
        EXPECT_EQ(record.find(value), std::string::npos) << value;
}

// Each setting that changes a copy's bytes must change its record, or a re-run would keep a copy
// made with other settings.
TEST(CopyRecordForTest, EverySettingOfTheCopyIsInTheRecord) {
    // The source is the same default stamp for every record, so only the settings differ.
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
    // Every record is compared with each earlier one, so any two settings that give the same
    // record fail.
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_LT(records[i].size(), 300u) << records[i];
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(records[i], records[j]);
    }
}

// And so is every field of the source that tells a changed source: its size and its time to the
// nanosecond. The same fields always give the same record.
TEST(CopyRecordForTest, EveryFieldOfTheSourceIsInTheRecord) {
    const auto stamp = [](std::uint64_t size, std::int64_t seconds, std::int32_t nanos) {
        FileStamp s;
        s.size = size;
        s.modified = {seconds, nanos};
        return s;
    };
    // Sizes and seconds such as 51 with 1 and 5 with 11 would run together as "5112" if simply
    // written side by side; their records must still differ. A negative second, a size of 2^40 and
    // 9000000000 seconds test values beyond 32 bits.
    const std::vector<FileStamp> sources = {stamp(5, 1, 2), stamp(6, 1, 2), stamp(5, 2, 2), stamp(5, 1, 3),
                                            stamp(51, 1, 2), stamp(5, 11, 2), stamp(5, -1, 2),
                                            stamp(std::uint64_t(1) << 40, 9000000000, 999999999)};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The same stamp twice must give the same record, or no re-run could ever find a copy up
        // to date.
        EXPECT_EQ(CopyRecordFor(sources[i], {}), CopyRecordFor(sources[i], {}));
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(CopyRecordFor(sources[i], {}), CopyRecordFor(sources[j], {})) << i << " " << j;
    }
}

// ---- the digest ----------------------------------------------------------------------------------

struct DigestCase {
    // The expected digest as 64 lowercase hex digits.
    const char* name;
    std::string message;
    const char* digest;
};

class Sha256Test : public ::testing::TestWithParam<DigestCase> {};

// Sha256Hex digests the message and returns the digest in lowercase hex, compared as text.
TEST_P(Sha256Test, MatchesThePublishedDigest) {
    EXPECT_EQ(Sha256Hex(GetParam().message), GetParam().digest);
}

// The examples of FIPS 180-4 and lengths around the padding's block boundaries (55 bytes still
// fit the length in one block, 56 do not).
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Test,
    ::testing::Values(
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"FourBlocks",
                   "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                   "mnopqrstnopqrstu",
                   "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        DigestCase{"A55", std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        DigestCase{"A56", std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        DigestCase{"A63", std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        DigestCase{"A64", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        DigestCase{"A119", std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        DigestCase{"A120", std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        DigestCase{"MillionA", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentavo
