// The mark in the batch: reading the mark file of a run, re-runs that follow the mark's file and
// settings, and copies made without a mark exactly as before marks existed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_run.h"
#include "batch/convert.h"
#include "batch/copy_record.h"
#include "batch/mark_file.h"
#include "batch/sha256.h"
#include "support/fake_file_system.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"

namespace zentavo {
namespace {

using test::Bytes;
using test::FakeFileSystem;

constexpr FileTime kTaken{1600000000, 123456789};

// A 60 x 20 logo with soft alpha.
Bytes Logo(int seed) {
    // Each pixel gets four 16-bit samples. Red is (x*4 + seed) % 256, so another seed gives other
    // bytes and another digest. Alpha is 0 in the first 5 columns and otherwise 255 - y*5, fading
    // from 255 on row 0 to 160 on row 19.
    test::PngRecipe recipe = test::PngOf(60, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            recipe.samples.insert(recipe.samples.end(), {static_cast<std::uint16_t>((x * 4 + seed) % 256),
                                                         static_cast<std::uint16_t>(y * 12), 200,
                                                         static_cast<std::uint16_t>(x < 5 ? 0 : 255 - y * 5)});
    return test::MakePng(recipe);
}

// Digests the logo's bytes the same way, so the result can be compared with mark->digest().
std::string Hex(const Bytes& bytes) { return Sha256Hex(std::string(bytes.begin(), bytes.end())); }

// Checks a successful load first, then one failure per case, each starting from the good settings.
TEST(LoadMarkTest, ReadsDecodesAndDigestsOrSaysWhy) {
    FakeFileSystem fs;
    const Bytes logo = Logo(0);
    fs.AddFile("/logos/logo.png", logo);
    fs.AddFile("/logos/note.txt", {'h', 'i'});
    // Keeps only the first half of a valid PNG, so it still reads as a picture but its data ends
    // early, which is reported as Corrupt.
    fs.AddFile("/logos/broken.png", Bytes(logo.begin(), logo.begin() + static_cast<long>(logo.size() / 2)));
    // A folder with a picture's name, so the failure comes from its kind and not from its
    // extension.
    fs.AddFolder("/logos/folder.png");

    MarkSettings settings;
    settings.file = "/logos/logo.png";
    settings.place = MarkPlace::Tile;
    settings.sizePercent = 30;
    settings.opacityPercent = 70;
    std::shared_ptr<const Mark> mark;
    const Status status = LoadMark(settings, &mark, fs);
    ASSERT_TRUE(status.ok()) << status.Reason();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->digest(), Hex(logo));
    EXPECT_EQ(mark->image().width, 60);
    EXPECT_EQ(mark->image().height, 20);
    EXPECT_EQ(mark->settings().place, MarkPlace::Tile);
    EXPECT_EQ(mark->settings().sizePercent, 30);
    EXPECT_EQ(mark->settings().opacityPercent, 70);
    // Loading a mark reads the logo and leaves the file system unchanged.
    EXPECT_EQ(fs.Contents("/logos/logo.png"), logo);
    EXPECT_TRUE(fs.writes.empty());

    struct Case {
        const char* what;
        std::function<void(MarkSettings&)> change;
        Failure failure;
    };
    // The settings cases bracket size at 0 and 101 and opacity at -1 and 101, each refused as
    // Unexpected.
    const Case cases[] = {
        {"no file named", [](MarkSettings& s) { s.file.clear(); }, Failure::CannotOpen},
        {"a missing file", [](MarkSettings& s) { s.file = "/logos/gone.png"; }, Failure::CannotOpen},
        {"a folder", [](MarkSettings& s) { s.file = "/logos/folder.png"; }, Failure::NotRegularFile},
        {"a text file", [](MarkSettings& s) { s.file = "/logos/note.txt"; }, Failure::NotPicture},
        {"a PNG cut short", [](MarkSettings& s) { s.file = "/logos/broken.png"; }, Failure::Corrupt},
        {"size 0", [](MarkSettings& s) { s.sizePercent = 0; }, Failure::Unexpected},
        {"size 101", [](MarkSettings& s) { s.sizePercent = 101; }, Failure::Unexpected},
        {"opacity -1", [](MarkSettings& s) { s.opacityPercent = -1; }, Failure::Unexpected},
        {"opacity 101", [](MarkSettings& s) { s.opacityPercent = 101; }, Failure::Unexpected},
    };
    for (const Case& c : cases) {
        MarkSettings bad = settings;
        c.change(bad);
        // Starts from a non-null mark, so the check below proves that a failed load clears its
        // output instead of leaving the old mark.
        std::shared_ptr<const Mark> out = mark;
        const Status failed = LoadMark(bad, &out, fs);
        EXPECT_EQ(failed.failure, c.failure) << c.what << ": " << failed.Reason();
        EXPECT_EQ(out, nullptr) << c.what;
    }
}

// One drop of two photos at size 150 on the fake file system, with the mark `settings` names (none
// when its file is empty); returns the copies written.
struct MarkedRuns {
    // The same fake file system is kept across runs, so each run sees the copies and records of
    // the one before. The logo under /elsewhere has the same bytes as /logos/logo.png, while the
    // redrawn one uses another seed.
    FakeFileSystem fs;
    MarkedRuns() {
        fs.AddFile("/in/W/a.jpg", test::MakePhoto(300, 200), kTaken);
        fs.AddFile("/in/W/b.jpg", test::MakePhoto(160, 240), {kTaken.seconds + 9, 0});
        fs.AddFile("/logos/logo.png", Logo(0));
        fs.AddFile("/elsewhere/logo.png", Logo(0));
        fs.AddFile("/logos/logo-redrawn.png", Logo(1));
    }
    // A mark is loaded only when a file is named; otherwise options.mark stays empty and the
    // copies are plain. The writes are cleared first, so the count returned is this run's alone.
    std::size_t Run(const MarkSettings& settings) {
        BatchOptions options;
        if (!settings.file.empty()) {
            const Status loaded = LoadMark(settings, &options.mark, fs);
            EXPECT_TRUE(loaded.ok()) << loaded.Reason();
        }
        fs.writes.clear();
        BatchProgress progress;
        const BatchResult result = RunBatch({"/in/W"}, "150", progress, options, fs);
        EXPECT_EQ(result.outcome, BatchOutcome::Ran);
        EXPECT_EQ(result.failed, 0u);
        EXPECT_EQ(result.converted + result.upToDate, 2u);
        EXPECT_EQ(result.converted, fs.writes.size());
        return fs.writes.size();
    }
};

MarkSettings Marked() {
    MarkSettings settings;
    settings.file = "/logos/logo.png";
    return settings;
}

// Moving the same logo to another folder writes nothing, so a re-run follows the logo's bytes
// rather than its path.
TEST(MarkRerunTest, AnUnchangedReRunWritesNothingAndEveryChangeMakesTheCopiesAgain) {
    MarkedRuns runs;
    ASSERT_EQ(runs.Run(Marked()), 2u);
    EXPECT_EQ(runs.Run(Marked()), 0u) << "an unchanged re-run with the mark";
    MarkSettings moved = Marked();
    moved.file = "/elsewhere/logo.png";
    EXPECT_EQ(runs.Run(moved), 0u) << "the same logo in another folder";

    struct Change {
        const char* what;
        std::function<void(MarkSettings&)> change;
    };
    const Change changes[] = {
        {"another logo", [](MarkSettings& s) { s.file = "/logos/logo-redrawn.png"; }},
        {"another place", [](MarkSettings& s) { s.place = MarkPlace::TopLeft; }},
        {"tiled", [](MarkSettings& s) { s.place = MarkPlace::Tile; }},
        {"another size", [](MarkSettings& s) { s.sizePercent = 24; }},
        {"another opacity", [](MarkSettings& s) { s.opacityPercent = 51; }},
        {"no mark", [](MarkSettings& s) { s.file.clear(); }},
    };
    // Each change rewrites both copies, and repeating it writes nothing. Going back to the default
    // mark rewrites both again, since the copies now carry the changed settings.
    for (const Change& c : changes) {
        MarkSettings changed = Marked();
        c.change(changed);
        EXPECT_EQ(runs.Run(changed), 2u) << c.what;
        EXPECT_EQ(runs.Run(changed), 0u) << c.what << ", run again";
        EXPECT_EQ(runs.Run(Marked()), 2u) << "back from " << c.what;
    }
}

TEST(MarkRerunTest, TheMarkIsOnTheCopyAndInItsRecord) {
    MarkedRuns runs;
    // Empty settings name no file, so this first run makes plain copies.
    ASSERT_EQ(runs.Run({}), 2u);
    const Bytes plain = runs.fs.Contents("/in/150/W/a.jpg");
    ASSERT_EQ(runs.Run(Marked()), 2u);
    const Bytes marked = runs.fs.Contents("/in/150/W/a.jpg");

    std::shared_ptr<const Mark> mark;
    ASSERT_TRUE(LoadMark(Marked(), &mark, runs.fs).ok());
    const FileStamp source = runs.fs.StampOf("/in/W/a.jpg");
    // Matches the "150" size of the runs, so these records can be compared with the ones in the
    // copies.
    const CopySettings settings{.maxSide = 150};
    std::string record;
    ASSERT_TRUE(FindCopyRecord(marked.data(), marked.size(), &record));
    EXPECT_EQ(record, CopyRecordFor(source, settings, mark.get()));
    // The mark takes part in the record, so a marked copy is never taken for an up-to-date plain
    // one.
    EXPECT_NE(record, CopyRecordFor(source, settings));
    ASSERT_TRUE(FindCopyRecord(plain.data(), plain.size(), &record));
    EXPECT_EQ(record, CopyRecordFor(source, settings));

    // The mark (default: bottom right, 25 %, half opaque) changes that corner only.
    test::Decoded a, b;
    ASSERT_TRUE(test::DecodeJpeg(plain, &a));
    ASSERT_TRUE(test::DecodeJpeg(marked, &b));
    ASSERT_EQ(a.width, 150);
    ASSERT_EQ(b.width, 150);
    ASSERT_EQ(b.height, 100);
    // The 300 x 200 photo comes out at 150 x 100. The corner box (x >= 110, y >= 85) is 40 x 15
    // pixels. The elsewhere region leaves out a larger 54 x 28 box at the bottom right, so JPEG
    // noise around the mark's edges is not counted against it.
    int cornerDifference = 0, elsewhereDifference = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(a.at(x, y, c) - b.at(x, y, c));
                if (x >= 110 && y >= 85) cornerDifference = std::max(cornerDifference, d);
                if (x < 96 || y < 72) elsewhereDifference = std::max(elsewhereDifference, d);
            }
    EXPECT_GT(cornerDifference, 30);
    EXPECT_LE(elsewhereDifference, 8) << "beyond the mark only the JPEG's own noise";
}

// A copy made without a mark is byte for byte the copy made before marks existed: these digests
// were taken of copies made by the program before it had marks, from the same photo and dates.
TEST(MarkRerunTest, CopiesWithoutAMarkAreTheOnesMadeBeforeMarks) {
    // Fixed size and time, so the record must equal the string kept from before marks.
    FileStamp stamp;
    stamp.size = 123456;
    stamp.modified = {1700000000, 500};
    const CopySettings settings{.maxSide = 100};
    const std::string before = "zentavo-shrink copy v2; sha256=7cdf618832d8a6c43f2025b5a3a06187c11326f1dd4ec6db741997a79d977923";
    EXPECT_EQ(CopyRecordFor(stamp, settings), before);
    // Passing no mark explicitly must give the same record as leaving the argument out.
    EXPECT_EQ(CopyRecordFor(stamp, settings, nullptr), before);

    const Bytes photo = test::MakePhoto(300, 200);
    std::vector<unsigned char> bytes;
    // With default options and a 100 pixel side, the converted bytes must match the digest kept
    // from before marks.
    ASSERT_TRUE(ConvertJpegBytes(photo.data(), photo.size(), 100, ConvertOptions{}, &bytes).ok());
    EXPECT_EQ(Hex(bytes), "842910f5d846813df4037b5c398a8c3957af919e3d0eed6a0cc79d92c19d8f65");

    // Through the batch on disk, and again after a run with a mark made it otherwise.
    test::TempDir tmp;
    tmp.MakeDir("S/W");
    test::WriteFileBytes(tmp / "S/W/a.jpg", photo);
    // Fixed file times make the record in the copy, and so its bytes, repeatable from run to run.
    ASSERT_TRUE(test::SetFileTimes(tmp / "S/W/a.jpg", {1700000000, 500}, {1700000000, 500}));
    test::WriteFileBytes(tmp / "logo.png", Logo(0));
    const std::string want = "8214f105a6f2785ea144ba5dd767dd21844b02ba8701a68e523b20ef0db478d7";
    BatchProgress progress;
    // Uses the calls without a file system, so the batch runs on the real temporary folder. The
    // copy goes under S/100/W.
    ASSERT_EQ(RunBatch({tmp / "S/W"}, "100", progress).converted, 1u);
    EXPECT_EQ(Hex(test::ReadFileBytes(tmp / "S/100/W/a.jpg")), want);
    BatchOptions marked;
    MarkSettings mark;
    mark.file = tmp / "logo.png";
    ASSERT_TRUE(LoadMark(mark, &marked.mark).ok());
    // The marked run has to rewrite the copy, because its record differs.
    ASSERT_EQ(RunBatch({tmp / "S/W"}, "100", progress, marked).converted, 1u);
    EXPECT_NE(Hex(test::ReadFileBytes(tmp / "S/100/W/a.jpg")), want);
    // Dropping the mark rewrites the copy once more, and the result is byte for byte the first
    // plain copy.
    ASSERT_EQ(RunBatch({tmp / "S/W"}, "100", progress).converted, 1u);
    EXPECT_EQ(Hex(test::ReadFileBytes(tmp / "S/100/W/a.jpg")), want);
}

}  // namespace
}  // namespace zentavo
