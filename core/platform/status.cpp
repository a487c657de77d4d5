/*
 * Turns failures into short English text for people. FailureText names each Failure, and ErrnoText
 * reads the system's text for an errno value into a buffer local to the call. Status::Reason puts
 * the size prefix, the reason and the detail together.
 */
#include "platform/status.h"

#include <cstring>

namespace zentavo {

const char* FailureText(Failure failure) {
    switch (failure) {
        case Failure::None: return "ok";
        case Failure::CannotOpen: return "cannot open";
        case Failure::NotRegularFile: return "not a regular file";
        case Failure::NotJpeg: return "not a JPEG";
        case Failure::Corrupt: return "corrupt or truncated data";
        case Failure::TwelveBit: return "12-bit JPEG, not supported";
        case Failure::UnsupportedColour: return "unsupported colour space";
        case Failure::TooLarge: return "too large";
        case Failure::CannotWrite: return "cannot write";
        case Failure::CannotCreateFolder: return "cannot create folder";
        case Failure::TargetIsSource: return "target is the source";
        case Failure::OutsideOutputRoot: return "outside the output folder";
        case Failure::CannotFit: return "cannot fit in the size limit";
        case Failure::CopyTaken: return "its copy belongs to an earlier source";
        case Failure::LinkNotFollowed: return "link to a folder outside the dropped folder, not followed";
        case Failure::LinkOutsideOutput: return "link to a folder outside the output folder, copies not written";
        case Failure::NotPicture: return "neither a PNG nor a JPEG picture";
        case Failure::Unexpected: return "unexpected error";
    }
    // Reached only by a value that matches none of the enumerators, such as an integer cast to
    // Failure.
    return "unknown failure";
}

std::string ErrnoText(int error) {
    // The buffer lives on each caller's stack, so concurrent calls never share storage.
    char buffer[128];
    // strerror is not thread-safe and the conversion workers report errors concurrently.
#ifdef _WIN32
    if (strerror_s(buffer, sizeof buffer, error) != 0) return "error " + std::to_string(error);
    return buffer;
#else
    // GNU strerror_r: returns the text, in `buffer` or a static string.
    return strerror_r(error, buffer, sizeof buffer);
#endif
}

std::string Status::Reason() const {
    // Example: maxSide 800 with CannotFit and detail "80 KB" gives "800: cannot fit in 80 KB";
    // maxSide 0 gives no prefix.
    const std::string size = maxSide > 0 ? std::to_string(maxSide) + ": " : std::string();
    // The limit reads as part of the sentence: "cannot fit in 80 KB".
    if (failure == Failure::CannotFit && !detail.empty()) return size + "cannot fit in " + detail;
    std::string text = size + FailureText(failure);
    // Example: CannotOpen with detail "access denied" and maxSide 0 gives "cannot open (access
    // denied)".
    if (!detail.empty()) text += " (" + detail + ")";
    return text;
}

}  // namespace zentavo
