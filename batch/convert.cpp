/*
 * Produces one reduced JPEG copy, either from a source file or from bytes in memory.
 * ConvertOneImage opens the source and builds the copy record from its stat, the maximum side and
 * the quality. It returns early when the copy on disk already carries that record; otherwise it
 * decodes, encodes with the record and replaces the target. ConvertJpegBytes runs the same decode
 * and encode with no record and no file.
 */
#include "convert.h"

#include <new>

#include "atomic_write.h"
#include "copy_record.h"
#include "jpeg_reader.h"
#include "jpeg_writer.h"
#include "source_file.h"

namespace zentavo {

namespace {

Status EncodePhoto(const ReducedPhoto& photo, const ConvertOptions& options,
                   std::vector<unsigned char>* out, const std::string& record = {}) {
    return EncodeJpeg(photo.picture, photo.icc, options.quality, out, record);
}

}  // namespace

Status ConvertOneImage(const std::string& source, const std::string& target, int maxSide,
                       const ConvertOptions& options, bool* upToDate) {
    // Cleared first so that every failure path leaves it false.
    if (upToDate != nullptr) *upToDate = false;
    UniqueFd fd;
    struct stat info;
    Status status = OpenSourceFile(source, &fd, &info);
    if (!status.ok()) return status;
    // The same text serves as the test against the existing copy and as the COM segment of a new
    // one.
    const std::string record = CopyRecordFor(info, maxSide, options.quality);
    if (!options.force && CopyIsUpToDateOnDisk(target, info, record)) {
        if (upToDate != nullptr) *upToDate = true;
        return Status::Ok();
    }
    ReducedPhoto photo;
    // Decodes from the descriptor already open, so the file whose stat made the record is the file
    // that is read.
    status = DecodeReducedFile(fd.get(), maxSide, &photo, true, options.memory);
    if (!status.ok()) return status;
    std::vector<unsigned char> bytes;
    status = EncodePhoto(photo, options, &bytes, record);
    if (!status.ok()) return status;
    return WriteFileReplacing(target, bytes.data(), bytes.size(), &info);
}

Status ConvertJpegBytes(const unsigned char* data, std::size_t size, int maxSide,
                        const ConvertOptions& options, std::vector<unsigned char>* out) {
    out->clear();
    try {
        ReducedPhoto photo;
        Status status = DecodeReduced(data, size, maxSide, &photo, true, options.memory);
        if (!status.ok()) return status;
        return EncodePhoto(photo, options, out);
    } catch (const std::bad_alloc&) {
        // A bad_alloc may arrive while `out` is being filled, so it is emptied again.
        out->clear();
        return Status::Fail(Failure::TooLarge, "out of memory");
    }
}

}  // namespace zentavo
