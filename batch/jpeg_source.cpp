/*
 * Feeds libjpeg from an open file descriptor through a 64 KiB buffer. PrimeFileSource reads the
 * first bytes so the caller can check the signature, and AttachFileSource then installs callbacks
 * that carry on from those bytes. A read error is stored in the JpegErrorTrap before libjpeg's
 * error exit. The end of the file becomes a warning plus a fake end-of-image marker.
 */
#include "jpeg_file_source.h"

#include <cerrno>
#include <unistd.h>

namespace zentavo {

namespace {

// The cast is valid because `mgr` is the first member of JpegFileSource.
JpegFileSource* SourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<JpegFileSource*>(cinfo->src); }

// Retries reads interrupted by a signal; any other error returns -1 and leaves errno for the
// caller.
long ReadSome(int fd, unsigned char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

// No work is needed: the buffer is primed beforehand and the descriptor belongs to the caller.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    JpegFileSource* src = SourceOf(cinfo);
    const long n = ReadSome(src->fd, src->buffer, sizeof src->buffer);
    if (n < 0) {
        src->trap->readError = true;
        // Copied before ERREXIT, which does not return, so the trap can report the system's
        // reason.
        src->trap->readErrno = errno;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    if (n == 0) {
        // As libjpeg's own sources do: warn, then hand over a fake end-of-image marker.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->mgr.next_input_byte = src->buffer;
        src->mgr.bytes_in_buffer = 2;
        return TRUE;
    }
    src->mgr.next_input_byte = src->buffer;
    src->mgr.bytes_in_buffer = static_cast<std::size_t>(n);
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    // Example: with 100 bytes buffered, a count of 300 consumes those 100, refills, then skips 200
    // in the new chunk. At end of file each refill yields the two marker bytes, so the loop still
    // ends.
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

}  // namespace

long PrimeFileSource(JpegFileSource* source, int fd, JpegErrorTrap* trap) {
    source->fd = fd;
    source->trap = trap;
    // A short first read is possible; gather at least the signature's three bytes.
    long total = 0;
    // Example: reads of 1 byte and then 2 bytes stop at 3; an end of file that comes first returns
    // the shorter total.
    while (total < 3) {
        const long n = ReadSome(fd, source->buffer + total, sizeof source->buffer - total);
        if (n < 0) return -1;
        if (n == 0) break;
        total += n;
    }
    // Pointing at the primed bytes lets libjpeg start without calling FillInputBuffer, and
    // InitSource leaves them untouched.
    source->mgr.next_input_byte = source->buffer;
    source->mgr.bytes_in_buffer = static_cast<std::size_t>(total);
    return total;
}

void AttachFileSource(j_decompress_ptr cinfo, JpegFileSource* source) {
    source->mgr.init_source = InitSource;
    source->mgr.fill_input_buffer = FillInputBuffer;
    source->mgr.skip_input_data = SkipInputData;
    source->mgr.resync_to_restart = jpeg_resync_to_restart;
    source->mgr.term_source = TermSource;
    cinfo->src = &source->mgr;
}

}  // namespace zentavo
