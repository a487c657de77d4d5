#include "batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "batch/convert.h"
#include "platform/file_system.h"
#include "jpeg/jpeg_name.h"
#include "platform/letter_case.h"
#include "platform/memory_budget.h"
#include "scale/max_side.h"
#include "batch/mirror.h"
#include "batch/path_list.h"
#include "platform/path_syntax.h"
#include "batch/scan.h"
#include "batch/target_path.h"

namespace zentavo {

namespace {

struct Scanned {
    std::vector<MappedPath> images;
    std::vector<MappedPath> folders;
    std::vector<BatchFailure> unreadable;
};

// Fills the image and folder lists from the drop, in drop order, until a stop; creates nothing.
// Folders in `skip` (this run's output folders) are not entered.
Scanned ScanDrop(const std::vector<std::string>& dropped, const std::string& base, FileSystem& fs,
                 const std::stop_token& stop, const std::vector<FileId>& skip) {
    Scanned s;
    for (const std::string& path : dropped) {
        if (stop.stop_requested()) break;
        // Everything found through one dropped item goes where that item goes.
        const std::size_t prefix = ReplacedPrefixLength(path, base);
        const FileStamp info = fs.Stat(path);
        if (info.isFolder()) {
            PathList images, folders;
            folders.Append(path);
            CollectSources(path, images, folders, fs, &s.unreadable, stop, skip);
            for (const std::string& image : images) s.images.push_back({image, prefix});
            for (const std::string& folder : folders) s.folders.push_back({folder, prefix});
        } else if (IsJpegName(path)) {
            // Anything that is not a folder counts as a file, even when missing: its conversion
            // then fails with a reason.
            s.images.push_back({path, prefix});
            // A file from a subfolder of the base folder keeps its place, so that subfolder needs
            // a counterpart too; otherwise its copy could never be written.
            const std::size_t slash = LastPathSeparator(path);
            if (slash != std::string::npos && slash > prefix) s.folders.push_back({path.substr(0, slash), prefix});
        } else if (!info.error.empty()) {
            // Out of reach, and it may be a folder of photos.
            s.unreadable.push_back(
                {FailureKind::SourceFolderNotRead, path, Status::Fail(Failure::CannotOpen, info.error)});
        }
    }
    return s;
}

// The output folders of this run that exist already, so the scan can leave them out.
std::vector<FileId> ExistingOutputFolders(const std::string& base, const MaxSides& sides, FileSystem& fs) {
    std::vector<FileId> ids;
    for (const std::int32_t side : sides.sides) {
        const FileStamp info = fs.Stat(JoinPath(base, IntToString(side)));
        if (info.isFolder()) ids.push_back(info.id);
    }
    return ids;
}

// Whether the copies `a` and `b` (paths below the output roots, differing in letter case only)
// land in one file in any output root: their folders are one (by identity, once the folders are
// made) and the file system there takes their names as one.
bool OneCopy(std::string_view a, std::string_view b, const std::vector<std::string>& roots, FileSystem& fs) {
    const std::size_t slashA = LastPathSeparator(a), slashB = LastPathSeparator(b);
    if (slashA == std::string_view::npos || slashB == std::string_view::npos) return false;
    const std::string nameA(a.substr(slashA + 1)), nameB(b.substr(slashB + 1));
    for (const std::string& root : roots) {
        const std::string folderA = root + std::string(a.substr(0, slashA));
        const std::string folderB = root + std::string(b.substr(0, slashB));
        const FileStamp infoA = fs.Stat(folderA), infoB = fs.Stat(folderB);
        if (!infoA.isFolder() || !infoB.isFolder() || infoA.id != infoB.id) continue;
        if (nameA == nameB || fs.SameEntryName(folderA, nameA, nameB)) return true;
    }
    return false;
}

// For each image, the earlier source of the list whose copy it would overwrite, or "" when its
// copy is its own. A copy belongs to the first source in list order that maps to it on the file
// system where it lands: names that differ in letter case only are one copy where that file
// system ignores case (asked of it once the output folders exist). The same source listed twice
// (a folder dropped twice) keeps its one copy.
std::vector<std::string> CopyHolders(const std::vector<MappedPath>& images, const std::vector<std::string>& roots,
                                     FileSystem& fs) {
    std::vector<std::string> holders(images.size());
    std::map<std::string_view, std::size_t> owner;  // path below the output root -> its holder
    // LetterCaseKey of such a path -> the holders of the distinct paths with that key.
    std::map<std::string, std::vector<std::size_t>> sameLetters;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string& path = images[i].path;
        const std::string_view below = std::string_view(path).substr(std::min(images[i].prefix, path.size()));
        const auto [it, added] = owner.emplace(below, i);
        if (!added) {
            if (images[it->second].path != path) holders[i] = images[it->second].path;
            continue;
        }
        std::vector<std::size_t>& group = sameLetters[LetterCaseKey(below)];
        for (const std::size_t j : group) {
            const std::string& held = images[j].path;
            if (held != path && OneCopy(std::string_view(held).substr(std::min(images[j].prefix, held.size())), below,
                                        roots, fs)) {
                holders[i] = held;
                it->second = j;  // a later source with this very path maps to that copy too
                break;
            }
        }
        if (holders[i].empty()) group.push_back(i);
    }
    return holders;
}

// Identities of the sources, needed only when the output root existed before this run: then an
// earlier output folder may hold sources that a target would otherwise overwrite.
std::set<FileId> SourceIds(const std::vector<MappedPath>& images, FileSystem& fs) {
    std::set<FileId> ids;
    for (const MappedPath& image : images) {
        const FileStamp info = fs.Stat(image.path);
        if (info.exists()) ids.insert(info.id);
    }
    return ids;
}

// Everything the conversion workers share.
struct Conversion {
    const std::vector<MappedPath>& images;
    const std::vector<std::string>& holders;  // see CopyHolders
    const std::vector<std::string>& outputRoots;  // one per maximum side
    const std::vector<std::int32_t>& maxSides;
    FileSystem& fs;
    const std::set<FileId>* sourceIds;  // null when no source can lie below an output root
    ConvertOptions convertOptions;
    BatchProgress& progress;
    std::stop_token stop;

    Conversion(const std::vector<MappedPath>& i, const std::vector<std::string>& h,
               const std::vector<std::string>& r, const std::vector<std::int32_t>& sides, FileSystem& f,
               const std::set<FileId>* ids, ConvertOptions o, BatchProgress& p, std::stop_token s)
        : images(i), holders(h), outputRoots(r), maxSides(sides), fs(f), sourceIds(ids), convertOptions(o),
          progress(p), stop(std::move(s)) {}

    std::atomic<std::size_t> next{0};
    std::mutex mutex;  // guards everything below and serialises the progress calls
    std::size_t finished = 0;
    std::size_t converted = 0;
    std::size_t upToDate = 0;
    std::vector<BatchResult::SizeCount> perSize;  // one per maximum side
    std::vector<std::pair<std::size_t, BatchFailure>> failures;
};

// One image, all its sizes from one decode. `*outcomes` tells each size's copy when the image got
// as far as making them.
Status ConvertImageUnguarded(Conversion& c, std::size_t index, std::vector<CopyOutcome>* outcomes) {
    if (!c.holders[index].empty()) return Status::Fail(Failure::CopyTaken, c.holders[index]);
    std::vector<CopyTarget> copies;
    for (std::size_t i = 0; i < c.outputRoots.size(); ++i) {
        std::string target;
        const Status status = TargetOf(c.outputRoots[i], c.images[index], &target);
        if (!status.ok()) return status;
        if (c.sourceIds != nullptr) {
            const FileStamp existing = c.fs.Stat(target);
            if (existing.exists() && c.sourceIds->count(existing.id) != 0) {
                return Status::Fail(Failure::TargetIsSource, target);
            }
        }
        copies.push_back({std::move(target), c.maxSides[i]});
    }
    return ConvertToCopies(c.images[index].path, copies, c.convertOptions, nullptr, c.fs, outcomes);
}

// The one place where exceptions of a conversion end: a worker must not end the process, the
// image simply fails with what went wrong.
Status ConvertImage(Conversion& c, std::size_t index, std::vector<CopyOutcome>* outcomes) {
    try {
        return ConvertImageUnguarded(c, index, outcomes);
    } catch (const std::bad_alloc&) {
        return Status::Fail(Failure::TooLarge, "out of memory");
    } catch (const std::exception& e) {
        return Status::Fail(Failure::Unexpected, e.what());
    } catch (...) {
        return Status::Fail(Failure::Unexpected);
    }
}

// One worker: takes the next image off the list until none is left or a stop is requested, one
// picture at a time.
void ConvertWorker(Conversion& c) {
    while (!c.stop.stop_requested()) {
        const std::size_t index = c.next.fetch_add(1);
        if (index >= c.images.size()) return;
        std::vector<CopyOutcome> outcomes;
        const Status status = ConvertImage(c, index, &outcomes);
        const bool upToDate = status.ok() && std::all_of(outcomes.begin(), outcomes.end(), [](CopyOutcome o) {
                                  return o == CopyOutcome::UpToDate;
                              });
        // An image that failed before its copies were made fails in every size.
        if (outcomes.size() != c.perSize.size()) outcomes.assign(c.perSize.size(), CopyOutcome::Failed);
        std::lock_guard<std::mutex> lock(c.mutex);
        ++c.finished;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            BatchResult::SizeCount& count = c.perSize[i];
            ++(outcomes[i] == CopyOutcome::Made ? count.made : outcomes[i] == CopyOutcome::UpToDate ? count.upToDate : count.failed);
        }
        if (status.ok() && upToDate) {
            ++c.upToDate;
        } else if (status.ok()) {
            ++c.converted;
        } else {
            c.failures.push_back({index, {FailureKind::ImageNotReduced, c.images[index].path, status}});
        }
        c.progress.OnImageDone(c.finished, c.images[index].path, status);
    }
}

int WorkerCount(int jobs, std::size_t images) {
    std::size_t count = jobs > 0 ? static_cast<std::size_t>(jobs) : std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp<std::size_t>(count, 1, images));
}

// Creates the output root itself; its parent is the base folder, which exists. Sets
// `*existed` when a folder of that name was there before.
Status MakeOutputRoot(const std::string& root, FileSystem& fs, bool* existed) {
    Status made = fs.MakeFolder(root, existed);
    if (made.ok() || (*existed && fs.Stat(root).isFolder())) return Status::Ok();
    *existed = false;
    return made;
}

}  // namespace

BatchResult RunBatch(const std::vector<std::string>& droppedPaths, const std::string& maxSideText,
                     BatchProgress& progress, const BatchOptions& options, FileSystem& fs) {
    BatchResult result;
    const std::string base = droppedPaths.empty() ? std::string() : BaseFolderOf(droppedPaths.front());
    // Read before the scan only to know which folders are this run's output; the outcome still
    // looks at the sizes only once images were found.
    const MaxSides sides = ParseMaxSides(maxSideText);
    const std::vector<FileId> outputFolders = ExistingOutputFolders(base, sides, fs);
    // Last run's output folder dropped again: its copies would go into itself, one level deeper
    // on every run. (With no output folder yet, no dropped path needs a look.)
    for (std::size_t i = 0; !outputFolders.empty() && i < droppedPaths.size(); ++i) {
        const FileStamp info = fs.Stat(droppedPaths[i]);
        if (info.isFolder() && std::find(outputFolders.begin(), outputFolders.end(), info.id) != outputFolders.end()) {
            result.outcome = BatchOutcome::DroppedIsOutput;
            result.droppedOutput = droppedPaths[i];
            return result;
        }
    }
    Scanned scanned = ScanDrop(droppedPaths, base, fs, options.stop, outputFolders);
    result.failures = std::move(scanned.unreadable);
    result.imagesFound = scanned.images.size();
    result.stopped = options.stop.stop_requested();
    if (scanned.images.empty()) {
        result.outcome = BatchOutcome::NoImages;
        return result;
    }
    result.maxSide = sides.sides.empty() ? sides.first : sides.sides.front();
    if (sides.sides.empty()) {
        result.outcome = BatchOutcome::MaxSideNotPositive;
        return result;
    }
    result.outcome = BatchOutcome::Ran;
    progress.OnStart(scanned.images.size());
    result.notStarted = scanned.images.size();
    if (options.stop.stop_requested()) {
        result.stopped = true;
        return result;
    }

    // Every size gets its own output root beside the first dropped item, a whole mirror of the drop.
    bool anyRootExisted = false;
    for (const std::int32_t side : sides.sides) {
        if (options.stop.stop_requested()) break;
        const std::string outputRoot = JoinPath(base, IntToString(side));
        bool rootExisted = false;
        const Status root = MakeOutputRoot(outputRoot, fs, &rootExisted);
        if (!root.ok()) result.failures.push_back({FailureKind::TargetFolderNotCreated, outputRoot, root});
        if (root.ok() && rootExisted) fs.RemoveLeftTemporaries(outputRoot);
        anyRootExisted = anyRootExisted || rootExisted;
        result.outputRoots.push_back(outputRoot);
        result.maxSides.push_back(side);
        CreateMirrorFolders(outputRoot, scanned.folders, fs, &result.failures, options.stop);
    }
    result.outputRoot = result.outputRoots.empty() ? std::string() : result.outputRoots.front();

    std::set<FileId> ids;
    if (anyRootExisted) ids = SourceIds(scanned.images, fs);
    const int workers = WorkerCount(options.jobs, scanned.images.size());
    // A single worker never waits for memory, but its photos are still held to the limit.
    MemoryBudget budget(options.maxMemory != 0 ? options.maxMemory : SystemMemoryBudget(fs));
    const std::vector<std::string> holders = CopyHolders(scanned.images, result.outputRoots, fs);
    Conversion c{scanned.images, holders, result.outputRoots, result.maxSides, fs, anyRootExisted ? &ids : nullptr,
                 ConvertOptions{.copy = options.copy, .force = options.force,
                                .memory = &budget},
                 progress, options.stop};
    c.perSize.resize(result.maxSides.size());
    std::vector<std::thread> helpers;
    for (int i = 1; i < workers; ++i) helpers.emplace_back(ConvertWorker, std::ref(c));
    ConvertWorker(c);
    for (std::thread& t : helpers) t.join();

    std::sort(c.failures.begin(), c.failures.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& failure : c.failures) result.failures.push_back(std::move(failure.second));
    result.converted = c.converted;
    result.upToDate = c.upToDate;
    result.perSize = std::move(c.perSize);
    result.failed = c.failures.size();
    result.notStarted = scanned.images.size() - c.finished;
    result.stopped = options.stop.stop_requested();
    return result;
}

BatchResult RunBatch(const std::vector<std::string>& droppedPaths, const std::string& maxSideText,
                     BatchProgress& progress, const BatchOptions& options) {
    return RunBatch(droppedPaths, maxSideText, progress, options, SystemFileSystem());
}

}  // namespace zentavo
