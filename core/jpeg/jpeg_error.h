// How libjpeg's errors and warnings reach us.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/status.h"

namespace zentavo {

// libjpeg reports a fatal error by calling error_exit, which must not return. We leave through
// longjmp back to a "guarded frame": a function that calls setjmp(trap.jump) first and then only
// libjpeg and plain code, holding no C++ object with a destructor, so no destructor is ever
// skipped. Unwinding a C++ exception through libjpeg's C frames is not an option. All C++ state
// lives in the callers of the guarded frames. Warnings that mean missing or damaged picture data
// leave the same way, at once, so a damaged file costs no further work.
struct JpegErrorTrap {
    jpeg_error_mgr mgr;  // first, so a j_common_ptr's err can be cast back to the trap
    std::jmp_buf jump;
    Failure failure = Failure::None;
    char message[JMSG_LENGTH_MAX] = {};
    bool readError = false;  // set by our file source when a read fails
    std::string readDetail;  // the system's reason for it
};

// Installs the trap as the error manager of `cinfo` (before jpeg_create_*).
void InstallErrorTrap(jpeg_common_struct* cinfo, JpegErrorTrap* trap);

// The failure a trapped error stands for, with libjpeg's message as detail.
Status TrappedStatus(const JpegErrorTrap& trap);

// Leaves through the trap with `failure` and `message`. Must be called from within libjpeg's
// callbacks or a guarded frame.
[[noreturn]] void FailThroughTrap(jpeg_common_struct* cinfo, Failure failure, const char* message);

}  // namespace zentavo
