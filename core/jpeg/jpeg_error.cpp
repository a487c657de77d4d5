#include "jpeg/jpeg_error.h"

#include <cstring>

namespace zentavo {

namespace {

JpegErrorTrap* TrapOf(j_common_ptr cinfo) { return reinterpret_cast<JpegErrorTrap*>(cinfo->err); }

Failure FailureOfError(int code, int firstParameter) {
    switch (code) {
        // A sound file of a precision the 8-bit decoder does not read; any other precision is
        // not one a JPEG can have.
        case JERR_BAD_PRECISION:
            return firstParameter == 12 ? Failure::TwelveBit : Failure::Corrupt;
        // Refused by our memory ceiling or by libjpeg's own dimension limits.
        case JERR_OUT_OF_MEMORY:
        case JERR_NO_BACKING_STORE:
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW:
            return Failure::TooLarge;
        case JERR_NO_SOI:
            return Failure::NotJpeg;
        default:
            return Failure::Corrupt;
    }
}

// Warnings that lose or falsify picture data. The rest are harmless: extraneous bytes between
// markers (written by many cameras and shown by every viewer), an unknown JFIF revision or Adobe
// transform code, and a damaged ICC marker (the copy then simply carries no profile).
bool WarningLosesData(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:           // the file ends before the picture does
        case JWRN_HIT_MARKER:         // entropy data cut short by a marker
        case JWRN_MUST_RESYNC:        // restart markers out of order
        case JWRN_NOT_SEQUENTIAL:     // invalid scan parameters
        case JWRN_HUFF_BAD_CODE:      // corrupt Huffman data
        case JWRN_ARITH_BAD_CODE:     // corrupt arithmetic-coded data
        case JWRN_BOGUS_PROGRESSION:  // inconsistent progressive scans
            return true;
        default:
            return false;
    }
}

void OnError(j_common_ptr cinfo) {
    JpegErrorTrap* trap = TrapOf(cinfo);
    trap->failure = trap->readError ? Failure::CannotOpen : FailureOfError(cinfo->err->msg_code, cinfo->err->msg_parm.i[0]);
    (*cinfo->err->format_message)(cinfo, trap->message);
    std::longjmp(trap->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    // level >= 0 are trace messages; warnings have level -1.
    if (level >= 0) return;
    if (TrapOf(cinfo)->readError || WarningLosesData(cinfo->err->msg_code)) OnError(cinfo);
    ++cinfo->err->num_warnings;
}

}  // namespace

void InstallErrorTrap(jpeg_common_struct* cinfo, JpegErrorTrap* trap) {
    cinfo->err = jpeg_std_error(&trap->mgr);
    trap->mgr.error_exit = OnError;
    trap->mgr.emit_message = OnMessage;
}

Status TrappedStatus(const JpegErrorTrap& trap) {
    if (trap.failure == Failure::CannotOpen && !trap.readDetail.empty()) {
        return Status::Fail(Failure::CannotOpen, trap.readDetail);
    }
    return Status::Fail(trap.failure == Failure::None ? Failure::Corrupt : trap.failure, trap.message);
}

void FailThroughTrap(jpeg_common_struct* cinfo, Failure failure, const char* message) {
    JpegErrorTrap* trap = TrapOf(cinfo);
    trap->failure = failure;
    std::snprintf(trap->message, sizeof trap->message, "%s", message);
    std::longjmp(trap->jump, 1);
}

}  // namespace zentavo
