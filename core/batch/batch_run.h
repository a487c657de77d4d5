// The batch run: one drop of files and folders in, one finished output tree out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "batch/batch_failure.h"
#include "jpeg/copy_settings.h"
#include "mark/mark.h"
#include "platform/status.h"

namespace zentavo {

class FileSystem;

// Receives the progress of one batch. The batch calls it from its worker threads, but never two
// calls at once; `finished` rises by exactly one with each OnImageDone call.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    // The scan found `total` (>= 1) images; called once, before any folder is created and only
    // when the maximum side is above 0.
    virtual void OnStart(std::size_t total) { (void)total; }
    // One more image is handled, converted, found up to date or failed; `source` is the image
    // that just finished.
    virtual void OnImageDone(std::size_t finished, const std::string& source, const Status& status) {
        (void)finished; (void)source; (void)status;
    }
};

struct BatchOptions {
    // What decides the copies' bytes; the maximum side of each comes from the size text.
    CopySettings copy;
    int jobs = 0;        // worker threads; 0 = one per core
    bool force = false;  // make every copy again, up to date or not
    // Once a stop is requested, the scan ends, no further folder is created and no worker takes
    // a new image; images already being converted are finished (complete or absent, as always).
    std::stop_token stop;
    // Bytes the photos being decoded at once may hold together (see MemoryBudget); a photo that
    // needs more on its own fails as too large. 0 = the default for this machine (SystemMemoryBudget).
    std::uint64_t maxMemory = 0;
    // The studio's mark, stamped onto every copy after its reduction (see Mark::StampOnto), and
    // covered by each copy's record; null for none (copies and records as without the feature).
    std::shared_ptr<const Mark> mark{};
};

enum class BatchOutcome {
    NoImages,            // the drop held no JPEG: nothing was created
    MaxSideNotPositive,  // the size text read as 0 or less: nothing was created
    DroppedIsOutput,     // a dropped folder is an output folder of this run itself: nothing was created
    Ran,                 // the size was read and the batch went on to the folders and images
};

struct BatchResult {
    BatchOutcome outcome = BatchOutcome::NoImages;
    // As read from the size text (0 when not read): the first size above 0, or when there is none
    // the first item as read.
    std::int32_t maxSide = 0;
    // A stop was requested before the batch ended (see BatchOptions::stop). A stop during the
    // scan leaves the image list as far as the scan had come.
    bool stopped = false;
    std::size_t imagesFound = 0;     // length of the image list (duplicates included)
    // When outcome == Ran: converted + upToDate + failed + notStarted == imagesFound; otherwise
    // all 0.
    std::size_t converted = 0;       // images written
    std::size_t upToDate = 0;        // images whose copy was up to date and left untouched
    std::size_t failed = 0;          // images not written: the ImageNotReduced failures
    std::size_t notStarted = 0;      // images never taken up, because of a stop
    // Folders that could not be read, folders not created, then images not written in list order.
    std::vector<BatchFailure> failures;
    // Set when outcome == Ran and the output root was taken up (a stop may come before that):
    // the folder to show the user, the first of outputRoots.
    std::string outputRoot;
    // One output root per size above 0 of the size text, in the order given (each once), with
    // its maximum side; those taken up before a stop.
    std::vector<std::string> outputRoots;
    std::vector<std::int32_t> maxSides;
    // When outcome == DroppedIsOutput: the dropped folder that the run would write into (last
    // run's "800" dropped at size 800).
    std::string droppedOutput;
    // What became of the copies of each size, in the order of maxSides: made, found up to date,
    // failed (an image that failed as a whole fails in every size). The sizes of one image may
    // differ: a size limit may keep the large copy from fitting while the small one is made.
    struct SizeCount {
        std::size_t made = 0;
        std::size_t upToDate = 0;
        std::size_t failed = 0;
        bool operator==(const SizeCount&) const = default;
    };
    std::vector<SizeCount> perSize;
};

// Runs the batch for `droppedPaths` (in drop order, as the file manager delivered them) with the
// maximum sides read from `maxSideText` like the size box (a list such as "800,1200" makes one
// output root per size, every source decoded once for all of them; see ParseMaxSides), reporting
// to `progress` once per image.
// Every file-system access and the look at the machine's memory go through `fs` (see its thread
// contract: the conversion workers call it at once). A drop with a folder that is itself an
// output folder of the run is refused before anything is read or written (DroppedIsOutput);
// otherwise the scan never enters an output folder of this run. A copy belongs to the first source
// in list order that maps to it on the file system where it lands (letter case counts only where
// that file system tells case apart): a later, different source with the same target fails with
// CopyTaken (the detail names the holder) and nothing of it is written; folders reached by two
// paths (a link inside the output tree, names that differ in letter case where the file system
// ignores it, which that file system is asked) are one. The output root may be a link; a folder
// below it that is a link to a folder outside the root is never written through: it is reported
// once (TargetFolderNotCreated, LinkOutsideOutput with its target) and each copy that would go
// through it fails with LinkOutsideOutput naming the link (the other sizes are still made).
// Temporary files that a killed earlier run left in the output folders are removed once the
// folders are made. Images are converted on options.jobs threads;
// an image whose copy is already up to date is left alone (see ConvertOneImage) and still
// reported to `progress`, with an ok status.
BatchResult RunBatch(const std::vector<std::string>& droppedPaths, const std::string& maxSideText,
                     BatchProgress& progress, const BatchOptions& options, FileSystem& fs);

// The same on the real file system.
BatchResult RunBatch(const std::vector<std::string>& droppedPaths, const std::string& maxSideText,
                     BatchProgress& progress, const BatchOptions& options = {});

}  // namespace zentavo
