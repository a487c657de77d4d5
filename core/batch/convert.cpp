/*
 * Turns a source JPEG into reduced copies. ConvertToCopies opens the source through `fs` and
 * builds a record for each target from the source's stamp, the settings for that side and the
 * mark. It skips targets whose copy on disk is up to date for that record, decodes the source once
 * for all remaining sides, stamps the mark if one is set, then encodes and writes each copy.
 * ConvertOneImage wraps it for a single target. ConvertJpegBytes reduces bytes held in memory
 * without records or writing, and EncodeCopy is the encoding step both share.
 */
#include "batch/convert.h"

#include <memory>
#include <new>

#include "batch/copy_record.h"
#include "jpeg/jpeg_reader.h"
#include "jpeg/jpeg_writer.h"
#include "batch/size_limit.h"

namespace zentavo {

namespace {

// The copy's bytes: at the set quality, or under the size limit when there is one.
Status EncodeCopy(const Picture& picture, const SourceMetadata& source, const CopySettings& settings,
                  std::vector<unsigned char>* out, const std::string& record = {}) {
    const CopyMetadata metadata = CopyMetadataFor(source, settings, picture);
    const auto encode = [&](int quality, std::vector<std::uint8_t>* bytes) {
        return EncodeJpeg(picture, metadata, quality, bytes, record);
    };
    // A maxKb of 0 or less means no size limit. Otherwise the limit is given in bytes, so 300
    // becomes 307200, and is passed to EncodeWithinLimit with the set quality.
    if (settings.maxKb <= 0) return encode(settings.quality, out);
    return EncodeWithinLimit(encode, settings.quality, std::size_t(settings.maxKb) * 1024, out);
}

CopySettings WithMaxSide(CopySettings settings, int maxSide) {
    settings.maxSide = maxSide;
    return settings;
}

}  // namespace

Status ConvertOneImage(const std::string& source, const std::string& target, int maxSide,
                       const ConvertOptions& options, bool* upToDate, FileSystem& fs) {
    std::size_t skipped = 0;
    const Status status = ConvertToCopies(source, {{target, maxSide}}, options, &skipped, fs);
    // True only when the single target was skipped as up to date; a copy made or failed leaves it
    // false.
    if (upToDate != nullptr) *upToDate = skipped == 1;
    return status;
}

Status ConvertToCopies(const std::string& source, const std::vector<CopyTarget>& copies,
                       const ConvertOptions& options, std::size_t* upToDate, FileSystem& fs,
                       std::vector<CopyOutcome>* outcomes) {
    if (upToDate != nullptr) *upToDate = 0;
    // Every copy starts as Failed, so an early return (source not opened, decode failed) reports
    // all of them as failed.
    std::vector<CopyOutcome> each(copies.size(), CopyOutcome::Failed);
    // Whatever way this returns, the caller learns what became of each copy.
    struct Report {
        std::vector<CopyOutcome>& each;
        std::vector<CopyOutcome>* out;
        // Runs on every return path, so the caller's outcomes are filled even after an early
        // return.
        ~Report() {
            if (out != nullptr) *out = each;
        }
    } report{each, outcomes};
    std::unique_ptr<SourceReader> reader;
    FileStamp info;
    Status status = fs.OpenSource(source, &reader, &info);
    if (!status.ok()) return status;
    // Only the copies that are not up to date are made; their sizes share one decode.
    std::vector<const CopyTarget*> stale;
    std::vector<CopySettings> settings;
    std::vector<std::string> records;
    std::vector<int> sides;
    for (const CopyTarget& copy : copies) {
        CopySettings wanted = WithMaxSide(options.copy, copy.maxSide);
        std::string record = CopyRecordFor(info, wanted, options.mark.get());
        if (!options.force && CopyIsUpToDateOnDisk(fs, copy.path, info, record)) {
            if (upToDate != nullptr) ++*upToDate;
            // The range loop has no index, so the position is recovered from the copy's offset
            // into `copies`.
            each[static_cast<std::size_t>(&copy - copies.data())] = CopyOutcome::UpToDate;
            continue;
        }
        stale.push_back(&copy);
        settings.push_back(std::move(wanted));
        records.push_back(std::move(record));
        sides.push_back(copy.maxSide);
    }
    if (stale.empty()) return Status::Ok();
    ReducedPhoto photo;
    // The loop below takes pictures[i] as the reduction for sides[i], matching stale[i],
    // settings[i] and records[i].
    status = DecodeReducedFile(*reader, sides, &photo, true, options.memory);
    if (!status.ok()) return status;
    Status first = Status::Ok();
    for (std::size_t i = 0; i < stale.size(); ++i) {
        // The mark is stamped before encoding so it is in the copy's bytes; the record built above
        // already covers the mark.
        if (options.mark) options.mark->StampOnto(photo.pictures[i]);
        std::vector<unsigned char> bytes;
        status = EncodeCopy(photo.pictures[i], photo.metadata, settings[i], &bytes, records[i]);
        if (status.ok()) status = fs.WriteReplacing(stale[i]->path, bytes.data(), bytes.size(), &info);
        each[static_cast<std::size_t>(stale[i] - copies.data())] = status.ok() ? CopyOutcome::Made : CopyOutcome::Failed;
        // With several sizes the others may be written: say which one this is.
        if (!status.ok() && copies.size() > 1) status.maxSide = stale[i]->maxSide;
        // A failed copy does not stop the others. Only the first failure is returned, while `each`
        // keeps the result of every copy.
        if (!status.ok() && first.ok()) first = status;
    }
    return first;
}

Status ConvertJpegBytes(const unsigned char* data, std::size_t size, int maxSide,
                        const ConvertOptions& options, std::vector<unsigned char>* out) {
    out->clear();
    try {
        ReducedPhoto photo;
        Status status = DecodeReduced(data, size, maxSide, &photo, true, options.memory);
        if (!status.ok()) return status;
        if (options.mark) options.mark->StampOnto(photo.pictures[0]);
        return EncodeCopy(photo.pictures[0], photo.metadata, WithMaxSide(options.copy, maxSide), out);
    } catch (const std::bad_alloc&) {
        out->clear();
        return Status::Fail(Failure::TooLarge, "out of memory");
    }
}

}  // namespace zentavo
