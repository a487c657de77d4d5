/*
 * Builds the run's Mark from a file: it checks the size and opacity settings and the file's name,
 * opens the file through `fs`, reads it in 64 KiB chunks into one buffer, decodes that buffer, and
 * pairs the decoded image with the SHA-256 digest of the same bytes.
 */
#include "batch/mark_file.h"

#include <new>
#include <vector>

#include "batch/sha256.h"

namespace zentavo {

Status LoadMark(const MarkSettings& settings, std::shared_ptr<const Mark>* out, FileSystem& fs) {
    // Cleared first, so every early failure return below leaves `*out` null.
    out->reset();
    if (!MarkValuesInRange(settings)) return Status::Fail(Failure::Unexpected, "mark size or opacity out of range");
    if (settings.file.empty()) return Status::Fail(Failure::CannotOpen, "no mark file chosen");
    std::unique_ptr<SourceReader> reader;
    FileStamp stamp;
    Status status = fs.OpenSource(settings.file, &reader, &stamp);
    if (!status.ok()) return status;
    if (stamp.size > kMaxMarkFileBytes) {
        // `>> 20` rounds down to whole MB, so a 3.5 MB file is reported as 3.
        return Status::Fail(Failure::TooLarge, std::to_string(stamp.size >> 20) + " MB, a mark file may have " +
                                                   std::to_string(kMaxMarkFileBytes >> 20) + " MB");
    }
    std::vector<unsigned char> bytes;
    try {
        // Reserving the stated size may throw bad_alloc, which the catch below turns into
        // TooLarge.
        bytes.reserve(std::size_t(stamp.size));
        unsigned char buffer[1 << 16];
        for (;;) {
            std::size_t got = 0;
            status = reader->Read(buffer, sizeof buffer, &got);
            if (!status.ok()) return status;
            if (got == 0) break;
            // The cap is checked again here because the file may have grown since it was opened.
            if (bytes.size() + got > kMaxMarkFileBytes) return Status::Fail(Failure::TooLarge, "the mark file grew while read");
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        auto image = std::make_shared<MarkImage>();
        status = DecodeMarkImage(bytes.data(), bytes.size(), image.get());
        if (!status.ok()) return status;
        *out = std::make_shared<const Mark>(std::move(image), settings, Sha256Hex(bytes.data(), bytes.size()));
    } catch (const std::bad_alloc&) {
        return Status::Fail(Failure::TooLarge, "out of memory");
    }
    return Status::Ok();
}

}  // namespace zentavo
