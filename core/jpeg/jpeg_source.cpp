#include "jpeg/jpeg_source.h"

#include <utility>

namespace zentavo {

namespace {

// libjpeg-turbo decodes Huffman data on a fast path whenever 512 bytes or more per block of an
// MCU are buffered, and that path turns an invalid code silently into zeros. Handing the data
// over in smaller slices keeps it on its checked path, which reports corrupt data as a warning
// (and so as a failure) at little cost.
constexpr std::size_t kSlice = 256;

JpegSource* SourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<JpegSource*>(cinfo->src); }

// Refills the buffer; false (with the reason in the trap) on a read error. Holds no object with a
// destructor when it returns, so the caller may leave through the trap at once.
bool Refill(JpegSource* src) {
    std::size_t got = 0;
    Status status = src->reader->Read(src->buffer, sizeof src->buffer, &got);
    if (!status.ok()) {
        src->trap->readError = true;
        src->trap->readDetail = std::move(status.detail);
        return false;
    }
    src->size = got;
    src->position = 0;
    return true;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    JpegSource* src = SourceOf(cinfo);
    if (src->position == src->size && src->reader != nullptr && !Refill(src)) ERREXIT(cinfo, JERR_FILE_READ);
    if (src->position == src->size) {
        // As libjpeg's own sources do: warn, then hand over a fake end-of-image marker.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        static const unsigned char kEoi[2] = {0xFF, JPEG_EOI};
        src->mgr.next_input_byte = kEoi;
        src->mgr.bytes_in_buffer = 2;
        return TRUE;
    }
    const std::size_t left = src->size - src->position;
    const std::size_t n = left < kSlice ? left : kSlice;
    src->mgr.next_input_byte = src->data + src->position;
    src->mgr.bytes_in_buffer = n;
    src->position += n;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

}  // namespace

void PrimeMemorySource(JpegSource* source, const unsigned char* data, std::size_t size, JpegErrorTrap* trap) {
    source->reader = nullptr;
    source->trap = trap;
    source->data = data;
    source->size = size;
    source->position = 0;
}

Status PrimeFileSource(JpegSource* source, SourceReader* reader, JpegErrorTrap* trap) {
    source->reader = reader;
    source->trap = trap;
    source->data = source->buffer;
    source->position = 0;
    // A short first read is possible; gather at least the signature's three bytes.
    std::size_t total = 0;
    while (total < 3) {
        std::size_t got = 0;
        const Status status = reader->Read(source->buffer + total, sizeof source->buffer - total, &got);
        if (!status.ok()) return status;
        if (got == 0) break;
        total += got;
    }
    source->size = total;
    return Status::Ok();
}

void AttachSource(j_decompress_ptr cinfo, JpegSource* source) {
    source->mgr.init_source = InitSource;
    source->mgr.fill_input_buffer = FillInputBuffer;
    source->mgr.skip_input_data = SkipInputData;
    source->mgr.resync_to_restart = jpeg_resync_to_restart;
    source->mgr.term_source = TermSource;
    source->mgr.next_input_byte = nullptr;
    source->mgr.bytes_in_buffer = 0;
    cinfo->src = &source->mgr;
}

}  // namespace zentavo
