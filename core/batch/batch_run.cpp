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

// The folders of the output tree that copies land in, each under one number however it is
// reached: through a link inside the tree, or by a name that differs in letter case only where the
// file system there ignores case. Which it is the file system itself is asked, by the listing of
// the folder that holds both names; identities alone cannot tell, as a FAT card mounted through
// FUSE gives every spelling of a name an identity of its own.
class LandingFolders {
public:
    explicit LandingFolders(FileSystem& fs) : fs_(fs) {}

    // The number of the folder `path`, existing or not (one that does not exist is only itself).
    std::size_t Of(const std::string& path) {
        if (const auto it = byPath_.find(path); it != byPath_.end()) return it->second;
        std::size_t folder = paths_.size();
        const FileStamp info = fs_.Stat(path);
        if (info.isFolder()) {
            if (const auto it = byId_.find(info.id); it != byId_.end()) {
                folder = it->second;
            } else {
                std::vector<std::size_t>& twins = byLetters_[LetterCaseKey(path)];
                for (const std::size_t other : twins) {
                    if (SameFolder(paths_[other], path)) {
                        folder = other;
                        break;
                    }
                }
                byId_.emplace(info.id, folder);
                if (folder == paths_.size()) twins.push_back(folder);
            }
        }
        if (folder == paths_.size()) paths_.push_back(path);
        byPath_.emplace(path, folder);
        return folder;
    }

    // The path the folder `folder` was first reached by.
    const std::string& PathOf(std::size_t folder) const { return paths_[folder]; }

private:
    // Whether the existing folders `a` and `b`, whose paths differ in letter case only, are one:
    // their parents are one, and that parent does not list both names (where case counts, two
    // folders are listed; where it does not, the one folder is listed under one of its names).
    // Only read, so an unchanged re-run changes nothing, not even a folder's date.
    bool SameFolder(std::string_view a, std::string_view b) {
        if (a == b) return true;
        const std::size_t slashA = LastPathSeparator(a), slashB = LastPathSeparator(b);
        if (slashA == std::string_view::npos || slashB == std::string_view::npos) return false;
        if (!SameFolder(a.substr(0, slashA), b.substr(0, slashB))) return false;
        const std::string_view nameA = a.substr(slashA + 1), nameB = b.substr(slashB + 1);
        if (nameA == nameB) return true;
        bool listedA = false, listedB = false;
        (void)fs_.ListFolder(std::string(a.substr(0, slashA)), [&](const std::string& name) {
            listedA = listedA || name == nameA;
            listedB = listedB || name == nameB;
        });
        return !(listedA && listedB);
    }

    FileSystem& fs_;
    std::map<std::string, std::size_t> byPath_;
    std::map<FileId, std::size_t> byId_;
    std::map<std::string, std::vector<std::size_t>> byLetters_;  // LetterCaseKey of a path -> its folders
    std::vector<std::string> paths_;
};

// Where the copies of the images go, decided before any is written.
struct CopyPlan {
    // For each image, the earlier source of the list whose copy it would overwrite, or "" when its
    // copies are its own.
    std::vector<std::string> holders;
    // For image i and output root r, at i * roots + r: the link outside that root which the copy
    // would be written through (see OutputLinks), or "".
    std::vector<std::string> blockedBy;
};

// Whether `a` and `b` name one source: one path, or two spellings that lead to one file (Windows
// takes either slash as a separator).
bool SameSource(const std::string& a, const std::string& b, FileSystem& fs) {
    if (a == b) return true;
    const FileStamp infoA = fs.Stat(a), infoB = fs.Stat(b);
    return infoA.exists() && infoB.exists() && infoA.id == infoB.id;
}

// A copy belongs to the first source in list order that maps to it on the file system where it
// lands: by the folder it lands in (see LandingFolders) and its name there, which is one with
// another name that differs in letter case only where that file system ignores case. An image
// whose copy in any root belongs to an earlier source has none of its own. The same source listed
// twice (a folder dropped twice, even spelled otherwise) keeps its one copy. Copies that would go through a link outside
// an output root are not planned at all. Called once the output folders exist.
CopyPlan PlanCopies(const std::vector<MappedPath>& images, const std::vector<std::string>& roots,
                    std::vector<OutputLinks>& links, FileSystem& fs) {
    CopyPlan plan;
    plan.holders.resize(images.size());
    plan.blockedBy.resize(images.size() * roots.size());
    LandingFolders landing(fs);
    struct Names {
        std::map<std::string, std::size_t> owner;                 // name -> the image that holds it
        std::map<std::string, std::vector<std::string>> letters;  // LetterCaseKey -> names held
    };
    std::map<std::size_t, Names> held;  // landing folder -> the copies held there
    std::vector<std::pair<std::size_t, std::string>> copies;  // of one image: landing folder and name
    for (std::size_t i = 0; i < images.size(); ++i) {
        copies.clear();
        std::size_t holder = images.size();
        for (std::size_t r = 0; r < roots.size(); ++r) {
            std::string target;
            if (!TargetOf(roots[r], images[i], &target).ok()) continue;  // fails when converted
            const std::size_t slash = LastPathSeparator(target);
            if (slash == std::string::npos) continue;
            const std::string folderPath = target.substr(0, slash);
            const std::string& link = links[r].LinkOutside(folderPath);
            if (!link.empty()) {
                plan.blockedBy[i * roots.size() + r] = link;
                continue;
            }
            const std::size_t folder = landing.Of(folderPath);
            std::string name = target.substr(slash + 1);
            Names& names = held[folder];
            auto owner = names.owner.find(name);
            if (owner == names.owner.end()) {
                for (const std::string& other : names.letters[LetterCaseKey(name)]) {
                    if (fs.SameEntryName(landing.PathOf(folder), other, name)) {
                        owner = names.owner.find(other);
                        break;
                    }
                }
            }
            if (owner != names.owner.end() && !SameSource(images[owner->second].path, images[i].path, fs))
                holder = std::min(holder, owner->second);
            if (owner == names.owner.end()) copies.emplace_back(folder, std::move(name));
        }
        if (holder != images.size()) {
            plan.holders[i] = images[holder].path;
            continue;
        }
        for (auto& [folder, name] : copies) {
            Names& names = held[folder];
            names.letters[LetterCaseKey(name)].push_back(name);
            names.owner.emplace(std::move(name), i);
        }
    }
    return plan;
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
    const CopyPlan& plan;
    const std::vector<std::string>& outputRoots;  // one per maximum side
    const std::vector<std::int32_t>& maxSides;
    FileSystem& fs;
    const std::set<FileId>* sourceIds;  // null when no source can lie below an output root
    ConvertOptions convertOptions;
    BatchProgress& progress;
    std::stop_token stop;

    Conversion(const std::vector<MappedPath>& i, const CopyPlan& plan, const std::vector<std::string>& r,
               const std::vector<std::int32_t>& sides, FileSystem& f, const std::set<FileId>* ids, ConvertOptions o,
               BatchProgress& p, std::stop_token s)
        : images(i), plan(plan), outputRoots(r), maxSides(sides), fs(f), sourceIds(ids), convertOptions(o),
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
    if (!c.plan.holders[index].empty()) return Status::Fail(Failure::CopyTaken, c.plan.holders[index]);
    const std::size_t roots = c.outputRoots.size();
    std::vector<CopyTarget> copies;
    std::vector<std::size_t> rootOf;  // of each copy
    // A copy that would go through a link outside its output root is not written; the other
    // sizes still are.
    Status blocked = Status::Ok();
    for (std::size_t i = 0; i < roots; ++i) {
        std::string target;
        const Status status = TargetOf(c.outputRoots[i], c.images[index], &target);
        if (!status.ok()) return status;
        if (const std::string& link = c.plan.blockedBy[index * roots + i]; !link.empty()) {
            if (blocked.ok()) {
                blocked = Status::Fail(Failure::LinkOutsideOutput, link);
                if (roots > 1) blocked.maxSide = c.maxSides[i];
            }
            continue;
        }
        if (c.sourceIds != nullptr) {
            const FileStamp existing = c.fs.Stat(target);
            if (existing.exists() && c.sourceIds->count(existing.id) != 0) {
                return Status::Fail(Failure::TargetIsSource, target);
            }
        }
        copies.push_back({std::move(target), c.maxSides[i]});
        rootOf.push_back(i);
    }
    if (copies.empty()) return blocked;
    std::vector<CopyOutcome> made;
    const Status status = ConvertToCopies(c.images[index].path, copies, c.convertOptions, nullptr, c.fs, &made);
    outcomes->assign(roots, CopyOutcome::Failed);
    for (std::size_t k = 0; k < made.size(); ++k) (*outcomes)[rootOf[k]] = made[k];
    return status.ok() ? blocked : status;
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
    std::vector<OutputLinks> links;  // one per output root
    links.reserve(sides.sides.size());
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
        links.emplace_back(outputRoot, fs);
        CreateMirrorFolders(outputRoot, scanned.folders, fs, &result.failures, options.stop, &links.back());
    }
    result.outputRoot = result.outputRoots.empty() ? std::string() : result.outputRoots.front();

    std::set<FileId> ids;
    if (anyRootExisted) ids = SourceIds(scanned.images, fs);
    const int workers = WorkerCount(options.jobs, scanned.images.size());
    // A single worker never waits for memory, but its photos are still held to the limit.
    MemoryBudget budget(options.maxMemory != 0 ? options.maxMemory : SystemMemoryBudget(fs));
    const CopyPlan plan = PlanCopies(scanned.images, result.outputRoots, links, fs);
    Conversion c{scanned.images, plan, result.outputRoots, result.maxSides, fs, anyRootExisted ? &ids : nullptr,
                 ConvertOptions{.copy = options.copy, .force = options.force,
                                .memory = &budget, .mark = options.mark},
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
