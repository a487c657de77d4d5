// A libjpeg data source that reads an open file descriptor in chunks.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "jpeg_error.h"

namespace zentavo {

struct JpegFileSource {
    jpeg_source_mgr mgr;  // first, so cinfo->src can be cast back
    int fd = -1;
    JpegErrorTrap* trap = nullptr;
    unsigned char buffer[64 * 1024];
};

// Reads the first chunk of `fd` into the source's buffer. Returns the bytes read, or -1 with
// errno set on a read error. Lets the caller check the signature before libjpeg sees the file.
long PrimeFileSource(JpegFileSource* source, int fd, JpegErrorTrap* trap);

// Makes `cinfo` read from the primed source. At the end of the file it reports libjpeg's
// "premature end" warning, which the error trap turns into a failure; a read error fails
// through the trap with CannotOpen.
void AttachFileSource(j_decompress_ptr cinfo, JpegFileSource* source);

}  // namespace zentavo
