// The libjpeg data source for our decodes: a memory block or an open file, fed in small slices.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "platform/file_system.h"
#include "jpeg/jpeg_error.h"

namespace zentavo {

struct JpegSource {
    jpeg_source_mgr mgr;  // first, so cinfo->src can be cast back
    SourceReader* reader = nullptr;  // the file read, or null for a memory block
    JpegErrorTrap* trap = nullptr;
    const unsigned char* data = nullptr;  // the memory block, or `buffer` for a file
    std::size_t size = 0;                 // bytes in `data`
    std::size_t position = 0;             // bytes of `data` handed to libjpeg so far
    unsigned char buffer[64 * 1024];
};

// Prepares `source` to read [data, data + size).
void PrimeMemorySource(JpegSource* source, const unsigned char* data, std::size_t size, JpegErrorTrap* trap);

// Prepares `source` to read from `reader` and reads the first chunk into its buffer, so that the
// caller can check the signature (source->data, source->size) before libjpeg sees the file.
Status PrimeFileSource(JpegSource* source, SourceReader* reader, JpegErrorTrap* trap);

// Makes `cinfo` read from the primed source. At the end of the data it reports libjpeg's
// "premature end" warning, which the error trap turns into a failure; a read error fails through
// the trap with CannotOpen.
void AttachSource(j_decompress_ptr cinfo, JpegSource* source);

}  // namespace zentavo
