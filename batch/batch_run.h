// The batch run: one drop of files and folders in, one finished output tree out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "status.h"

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
    int quality = 75;  // JPEG quality of the copies
    int jobs = 0;      // worker threads; 0 = one per core
    bool force = false;  // make every copy again, up to date or not
};

enum class BatchOutcome {
    NoImages,            // the drop held no JPEG: nothing was created
    MaxSideNotPositive,  // the size text read as 0 or less: nothing was created
    Ran,                 // folders were created and every image was handled
};

// One image or folder that could not be produced, with its reason.
struct BatchFailure {
    // The source image; the target folder not created; or the source folder not read or refused.
    std::string path;
    Status status;
};

struct BatchResult {
    BatchOutcome outcome = BatchOutcome::NoImages;
    std::int32_t maxSide = 0;        // as read from the size text (0 when not read)
    std::size_t imagesFound = 0;     // length of the image list (duplicates included)
    std::size_t converted = 0;       // images written
    std::size_t upToDate = 0;        // images whose copy was up to date and left untouched
    // Folders that could not be read, folders not created, then images not written in list order.
    std::vector<BatchFailure> failures;
    std::string outputRoot;          // set only when outcome == Ran: the folder to show the user
};

// Runs the batch for `droppedPaths` (in drop order, as the file manager delivered them) with the
// maximum side read from `maxSideText` like the size box, reporting to `progress`.
// All file-system access of the scan and the folder creation goes through `fs`; its Stat may also
// be called from the conversion workers at once. Images are converted on options.jobs threads;
// an image whose copy is already up to date is left alone (see ConvertOneImage) and still
// reported to `progress`, with an ok status.
BatchResult RunBatch(const std::vector<std::string>& droppedPaths, const std::string& maxSideText,
                     BatchProgress& progress, const BatchOptions& options, FileSystem& fs);

// The same on the real file system.
BatchResult RunBatch(const std::vector<std::string>& droppedPaths, const std::string& maxSideText,
                     BatchProgress& progress, const BatchOptions& options = {});

}  // namespace zentavo
