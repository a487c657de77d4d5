// The drops of the drops suites: a drop is made, run twice on a disk with faults to order, and the
// output tree and the reports of both runs are compared with the case's; the second, unchanged run
// must write nothing and report the same.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace zentavo::drops {

using Strings = std::vector<std::string>;

// What a file looks like to a re-run check: which file it is, its date and its size.
struct FileState {
    FileId id;
    FileTime modified;
    std::uint64_t size = 0;
    bool operator==(const FileState&) const = default;
};

// Every entry below `folder` by its "/"-joined path relative to it, links not followed.
inline void StatesBelow(const std::string& folder, const std::string& prefix, std::map<std::string, FileState>* states) {
    FileSystem& disk = SystemFileSystem();
    Strings names;
    ASSERT_TRUE(disk.ListFolder(folder, [&](const std::string& name) { names.push_back(name); }).ok()) << folder;
    for (const std::string& name : names) {
        const FileStamp stamp = disk.StatNoFollow(folder + "/" + name);
        (*states)[prefix + name] = {stamp.id, stamp.modified, stamp.isFolder() ? 0 : stamp.size};
        if (stamp.isFolder()) StatesBelow(folder + "/" + name, prefix + name + "/", states);
    }
}

inline std::map<std::string, FileState> States(const std::string& folder) {
    std::map<std::string, FileState> states;
    if (SystemFileSystem().Stat(folder).isFolder()) StatesBelow(folder, "", &states);
    return states;
}

// The width of the JPEG at `path`, or 0 when there is none.
inline int WidthOf(const std::string& path) {
    test::Decoded decoded;
    if (!SystemFileSystem().Stat(path).exists() || !test::DecodeJpeg(test::ReadFileBytes(path), &decoded)) return 0;
    return decoded.width;
}

// A drop on a disk of type `Disk` (a FileSystem with faults to order).
template <class Disk>
struct DropCase {
    const char* name;
    // Builds the sources below the temp folder and returns the drop, in drop order.
    std::function<Strings(const test::TempDir&)> make;
    std::function<void(const test::TempDir&, Disk&)> faults;
    const char* outputRoot;  // relative to the temp folder
    // The output tree after the run, "name" for a folder and "name=width" for a copy.
    Strings written;
    // Every failure as "path: reason", the temp folder's path left out of both, paths with "/".
    Strings reported;
    const char* sizes = "800";  // the size box's text
};

template <class Disk>
class DropsFixture : public ::testing::TestWithParam<DropCase<Disk>> {
protected:
    // Runs the case's drop twice and checks both runs.
    void CheckDrop() {
        const DropCase<Disk>& c = this->GetParam();
        const Strings dropped = c.make(tmp);
        if (c.faults) c.faults(tmp, fs);

        const BatchResult first = Run(dropped);
        EXPECT_EQ(first.outcome, BatchOutcome::Ran);
        EXPECT_EQ(Written(tmp / c.outputRoot), c.written);
        EXPECT_EQ(Reported(first), c.reported);
        EXPECT_EQ(first.converted + first.failed, first.imagesFound);
        ExpectEveryImageInEverySize(first);

        const auto before = States(tmp.path());
        const BatchResult again = Run(dropped);
        EXPECT_EQ(States(tmp.path()), before) << "the unchanged re-run wrote something";
        EXPECT_EQ(Reported(again), c.reported);
        EXPECT_EQ(again.converted, 0u);
        EXPECT_EQ(again.upToDate, first.converted);
        ExpectEveryImageInEverySize(again);
    }

    // Each size counts every image of the drop once, as made, up to date or failed: one refused
    // before its copies were made too. An image fails in the batch's count when it failed in some
    // size (a link out of one size's output fails that size alone).
    static void ExpectEveryImageInEverySize(const BatchResult& result) {
        ASSERT_EQ(result.perSize.size(), result.maxSides.size());
        for (std::size_t i = 0; i < result.perSize.size(); ++i) {
            const BatchResult::SizeCount& count = result.perSize[i];
            EXPECT_EQ(count.made + count.upToDate + count.failed, result.imagesFound) << "size " << result.maxSides[i];
            EXPECT_LE(count.failed, result.failed) << "size " << result.maxSides[i];
        }
    }

    BatchResult Run(const Strings& dropped) {
        BatchProgress quiet;
        BatchOptions options;
        options.jobs = 2;
        return RunBatch(dropped, this->GetParam().sizes, quiet, options, fs);
    }

    Strings Reported(const BatchResult& result) const {
        Strings lines;
        for (const BatchFailure& f : result.failures) lines.push_back(Relative(f.path + ": " + f.status.Reason()));
        return lines;
    }

    std::string Relative(std::string text) const {
        text = test::Slashed(text);
        const std::string root = test::Slashed(tmp.path()) + "/";
        for (std::size_t at; (at = text.find(root)) != std::string::npos;) text.erase(at, root.size());
        return text;
    }

    Strings Written(const std::string& root) const {
        Strings tree;
        for (const auto& [rel, state] : States(root)) {
            const std::string full = root + "/" + rel;
            tree.push_back(SystemFileSystem().Stat(full).isFolder() ? rel : rel + "=" + std::to_string(WidthOf(full)));
        }
        return tree;
    }

    test::TempDir tmp;
    Disk fs;
};

// Sources every drop suite uses.

// The copies of 2017 are 800 wide, those of 2018 600: the width tells whose copy it is.
inline Strings TwoWeddings(const test::TempDir& tmp) {
    test::WritePhoto(tmp, "2017/Wedding/001.jpg", 1200, 900);
    test::WritePhoto(tmp, "2017/Wedding/002.jpg", 1200, 900);
    test::WritePhoto(tmp, "2018/Wedding/001.jpg", 900, 1200);
    test::WritePhoto(tmp, "2018/Wedding/Album/003.jpg", 900, 1200);
    return {tmp / "2017/Wedding", tmp / "2018/Wedding"};
}

// card/Wedding/001.jpg (copy 800 wide) and other/wedding/001.jpg (600 wide), or the same with
// "Émile" and "émile".
template <char kName>
Strings CaseTwins(const test::TempDir& tmp) {
    const std::string upper = kName == 'W' ? "Wedding" : "\xC3\x89mile", lower = kName == 'W' ? "wedding" : "\xC3\xA9mile";
    test::WritePhoto(tmp, "card/" + upper + "/001.jpg", 1200, 900);
    test::WritePhoto(tmp, "other/" + lower + "/001.jpg", 900, 1200);
    return {tmp / ("card/" + upper), tmp / ("other/" + lower)};
}

}  // namespace zentavo::drops
