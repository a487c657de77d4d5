// Result values of the batch core: every step that can fail says why, instead of failing silently.
#pragma once

#include <string>
#include <utility>

namespace zentavo {

// Why one image or one folder could not be produced.
enum class Failure {
    None,
    CannotOpen,          // the source cannot be opened or read
    NotRegularFile,      // the source is a folder, FIFO, socket or device
    NotJpeg,             // the file does not start like a JPEG
    Corrupt,             // JPEG data is damaged or ends before the picture does
    TwelveBit,           // a 12-bit JPEG (medical and some camera formats): we decode 8 bits only
    UnsupportedColour,   // a JPEG colour space we do not convert (neither grey, RGB nor CMYK)
    TooLarge,            // the picture exceeds the pixel limit we accept
    CannotWrite,         // the target cannot be written (missing folder, no space, no rights)
    CannotCreateFolder,  // a folder of the output tree cannot be created
    TargetIsSource,      // writing the target would replace a source
    OutsideOutputRoot,   // the target would lie outside the output root
    CannotFit,           // the copy stays above the size limit even at the lowest quality allowed
    CopyTaken,           // an earlier source of the run has the same copy (the detail names it)
    LinkNotFollowed,     // a link to a folder outside the dropped folder (the detail names its target)
    LinkOutsideOutput,   // a folder of the output tree is a link to a folder outside the output root: no
                         // copy is written through it (the detail names its target, or for an image the link)
    NotPicture,          // a mark file that is neither a PNG nor a JPEG
    Unexpected,          // an error nothing above foresaw (an exception other than out of memory)
};

// Short English reason for a failure, e.g. "not a JPEG"; "ok" for Failure::None.
const char* FailureText(Failure failure);

// Success, or a failure with its reason and an optional detail (library message, errno text).
struct Status {
    Failure failure = Failure::None;
    std::string detail;
    // The maximum side of the one copy that failed, when an image was made in several sizes and
    // the others may have been written; 0 when the failure is the whole image's.
    int maxSide = 0;

    bool ok() const { return failure == Failure::None; }
    static Status Ok() { return {}; }
    static Status Fail(Failure f, std::string detail = {}) { return {f, std::move(detail)}; }
    // "reason" or "reason (detail)", for people; "1200: reason" when it is one size's.
    std::string Reason() const;
};

// The system's text for an errno value; safe to call from several threads at once.
std::string ErrnoText(int error);

}  // namespace zentavo
