#include "jpeg/jpeg_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "jpeg/decode_estimate.h"
#include "metadata/exif_orientation.h"
#include "jpeg/jpeg_error.h"
#include "jpeg/jpeg_source.h"
#include "scale/scale_to_fit.h"
#include "scale/size_rule.h"

namespace zentavo {

namespace {

// The most one photo may need when no memory budget is given: the budget's smallest default is
// half of it, and a forged header asking for more fails at once instead of allocating gigabytes.
constexpr std::uint64_t kUnbudgetedLimit = 1ULL << 30;
// Real progressive files have a few dozen scans at most (libjpeg's scan scripts stop at 100);
// each scan walks the whole coefficient buffer (about 30 ms per 100 megapixels), so a small forged
// file of a thousand scans would hold a worker for a minute and more.
constexpr int kMaxScans = 100;

struct ScanLimit {
    jpeg_progress_mgr mgr;  // first, so cinfo->progress can be cast back
};

void CheckScanCount(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        FailThroughTrap(cinfo, Failure::Corrupt, "too many progressive scans");
}

// libjpeg's own ceiling on its big buffers. Our estimate decides what is refused; this only
// catches an estimate gone wrong, so it leaves room above the limit. (long is 32 bits on Windows:
// beyond that, no ceiling.)
long LibjpegCeiling(std::uint64_t limit) {
    const std::uint64_t ceiling = limit * 2;
    return ceiling > std::uint64_t(std::numeric_limits<long>::max()) ? 0 : static_cast<long>(ceiling);
}

// Everything one decode owns. It outlives every guarded frame, so a longjmp never skips its
// destructor, which releases libjpeg's state.
struct DecodeJob {
    JpegErrorTrap trap;
    jpeg_decompress_struct cinfo;
    bool created = false;
    ScanLimit scanLimit;
    JpegSource source;
    unsigned char* icc = nullptr;  // malloc'ed by libjpeg
    unsigned int iccSize = 0;
    std::vector<ScaleToFit> scalers;  // one per size, all fed the same decoded rows
    std::vector<std::uint8_t> rows;
    JSAMPROW rowPointers[16] = {};
    MemoryBudget* budget = nullptr;  // reserved from before libjpeg allocates its big buffers
    std::uint64_t limit = kUnbudgetedLimit;  // the most this photo may need (the budget's limit)

    ~DecodeJob() {
        std::free(icc);
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Guarded frame (see JpegErrorTrap): set up libjpeg and read the header and the ICC profile.
bool ReadHeaderGuarded(DecodeJob* job) {
    if (setjmp(job->trap.jump)) return false;
    job->created = true;  // the zeroed struct is safe to destroy even if creation fails
    jpeg_create_decompress(&job->cinfo);
    job->cinfo.mem->max_memory_to_use = LibjpegCeiling(job->limit);
    job->scanLimit.mgr.progress_monitor = CheckScanCount;
    job->cinfo.progress = &job->scanLimit.mgr;
    AttachSource(&job->cinfo, &job->source);
    jpeg_save_markers(&job->cinfo, JPEG_APP0 + 1, 0xFFFF);  // EXIF
    jpeg_save_markers(&job->cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC
    jpeg_save_markers(&job->cinfo, JPEG_APP0 + 13, 0xFFFF);  // IPTC
    jpeg_read_header(&job->cinfo, TRUE);
    jpeg_read_icc_profile(&job->cinfo, &job->icc, &job->iccSize);
    return true;
}

// Guarded frame: fix the decoded size and start decoding (a progressive file is read whole here).
bool StartGuarded(DecodeJob* job) {
    if (setjmp(job->trap.jump)) return false;
    jpeg_calc_output_dimensions(&job->cinfo);
    jpeg_start_decompress(&job->cinfo);
    return true;
}

// Guarded frame: decode the rows and feed them to the scaler as they come.
bool ReadRowsGuarded(DecodeJob* job, int rowsPerCall) {
    if (setjmp(job->trap.jump)) return false;
    jpeg_decompress_struct* cinfo = &job->cinfo;
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION got = jpeg_read_scanlines(cinfo, job->rowPointers, rowsPerCall);
        for (JDIMENSION i = 0; i < got; ++i)
            for (ScaleToFit& scaler : job->scalers) scaler.AddRow(job->rowPointers[i]);
    }
    return true;
}

// The output colour layout for the file's colour space, or false when we do not handle it.
bool ChooseOutputColour(jpeg_decompress_struct* cinfo, int* components) {
    switch (cinfo->jpeg_color_space) {
        case JCS_GRAYSCALE:
            cinfo->out_color_space = JCS_GRAYSCALE;
            *components = 1;
            return true;
        case JCS_YCbCr:
        case JCS_RGB:
            cinfo->out_color_space = JCS_EXT_RGB;
            *components = 3;
            return true;
        case JCS_CMYK:
        case JCS_YCCK:
            // Samples come out as stored (Adobe files store them inverted) and are written back
            // the same way with an Adobe marker, so the copy reads like the source.
            cinfo->out_color_space = JCS_CMYK;
            *components = 4;
            return true;
        default:
            return false;
    }
}

const unsigned char kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
const char kXmp[29] = "http://ns.adobe.com/xap/1.0/";  // with its NUL

// The orientation of the first EXIF block; viewers ignore any later one.
int OrientationOf(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, kExif, 6) == 0)
            return ExifOrientation(m->data, m->data_length);
    }
    return 1;
}

// The rights of the first EXIF block, the first XMP packet and the first IPTC block, as viewers
// read them; malformed ones give nothing, never a failure.
void ReadRights(const jpeg_decompress_struct& cinfo, SourceMetadata* out) {
    bool exifSeen = false, xmpSeen = false;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && !exifSeen && m->data_length >= 6 && std::memcmp(m->data, kExif, 6) == 0) {
            exifSeen = true;
            out->exif = ReadExifRights(m->data, m->data_length);
        } else if (m->marker == JPEG_APP0 + 1 && !xmpSeen && m->data_length >= sizeof kXmp &&
                   std::memcmp(m->data, kXmp, sizeof kXmp) == 0) {
            xmpSeen = true;
            out->xmp = ReadXmpRights(m->data, m->data_length);
        } else if (m->marker == JPEG_APP0 + 13 && out->iptc.empty()) {
            // A Photoshop block larger than a segment continues in the segments right after it.
            std::vector<std::uint8_t> joined;
            const jpeg_saved_marker_ptr first = m;
            while (IsPhotoshopBlock(m->data, m->data_length) && m->next != nullptr &&
                   m->next->marker == JPEG_APP0 + 13 && IsPhotoshopBlock(m->next->data, m->next->data_length)) {
                if (joined.empty()) joined.assign(first->data, first->data + first->data_length);
                m = m->next;
                AppendPhotoshopSegment(&joined, m->data, m->data_length);
            }
            const bool damaged = out->iptc.damaged;
            out->iptc = joined.empty() ? ReadIptcRights(first->data, first->data_length)
                                       : ReadIptcRights(joined.data(), joined.size());
            out->iptc.damaged = out->iptc.damaged || damaged;
        }
    }
}

Status Decode(DecodeJob* job, const std::vector<int>& maxSides, ReducedPhoto* out) {
    InstallErrorTrap(reinterpret_cast<j_common_ptr>(&job->cinfo), &job->trap);
    if (!ReadHeaderGuarded(job)) return TrappedStatus(job->trap);
    jpeg_decompress_struct* cinfo = &job->cinfo;

    int components = 0;
    if (!ChooseOutputColour(cinfo, &components))
        return Status::Fail(Failure::UnsupportedColour);
    const int width = static_cast<int>(cinfo->image_width);
    const int height = static_cast<int>(cinfo->image_height);
    // One decode for every size: the pre-shrink of the largest, which the smaller ones allow too.
    std::vector<PixelSize> targets;
    int scale = 1;
    for (const int maxSide : maxSides) {
        targets.push_back(ReducedSize(width, height, maxSide));
        scale = std::max(scale, ChooseDctScale(width, height, targets.back().width, targets.back().height));
    }
    if (targets.empty()) return Status::Fail(Failure::Unexpected, "no size asked for");
    cinfo->scale_num = static_cast<unsigned>(scale);
    cinfo->scale_denom = 8;
    // What the photo needs follows from its header (a baseline one is decoded in strips, a
    // progressive one holds all its coefficients), not from its pixel count; it is refused only
    // when the budget could not hold it even alone.
    const std::uint64_t need = EstimateDecodeMemory(ShapeOfDecode(*cinfo, components, targets)).total;
    if (need > job->limit) {
        constexpr std::uint64_t kMiB = 1 << 20;
        return Status::Fail(Failure::TooLarge, "needs " + std::to_string((need + kMiB - 1) / kMiB) +
                                                   " MB, the limit is " + std::to_string(job->limit / kMiB) +
                                                   " MB: --max-memory");
    }
    if (job->budget != nullptr) out->memory = job->budget->Reserve(need);
    if (!StartGuarded(job)) return TrappedStatus(job->trap);

    const int decodedWidth = static_cast<int>(cinfo->output_width);
    const int decodedHeight = static_cast<int>(cinfo->output_height);
    // The scaler places the partial last block from the full size; libjpeg rounds the same way.
    if (decodedWidth != DecodedSide(width, scale) || decodedHeight != DecodedSide(height, scale))
        return Status::Fail(Failure::Corrupt, "unexpected decoded size");
    const int rowsPerCall = cinfo->rec_outbuf_height < 16 ? cinfo->rec_outbuf_height : 16;
    out->pictures.resize(targets.size());
    job->scalers.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        job->scalers.emplace_back(width, height, targets[i].width, targets[i].height, components,
                                  &out->pictures[i], scale);
    const std::size_t stride = std::size_t(decodedWidth) * components;
    job->rows.resize(stride * rowsPerCall);
    for (int i = 0; i < rowsPerCall; ++i) job->rowPointers[i] = job->rows.data() + stride * i;
    if (!ReadRowsGuarded(job, rowsPerCall)) return TrappedStatus(job->trap);

    out->metadata.icc.assign(job->icc, job->icc + job->iccSize);
    ReadRights(*cinfo, &out->metadata);
    out->orientation = OrientationOf(*cinfo);
    out->sourceWidth = width;
    out->sourceHeight = height;
    out->dctScale = scale;
    return Status::Ok();
}

bool HasJpegSignature(const unsigned char* data, std::size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

Status Finish(DecodeJob* job, const std::vector<int>& maxSides, ReducedPhoto* out, bool applyOrientation) {
    *out = ReducedPhoto();
    Status status;
    try {
        status = Decode(job, maxSides, out);
        if (status.ok() && applyOrientation)
            for (Picture& picture : out->pictures)
                picture = ApplyOrientation(std::move(picture), out->orientation);
    } catch (const std::bad_alloc&) {
        status = Status::Fail(Failure::TooLarge, "out of memory");
    }
    if (!status.ok()) *out = ReducedPhoto();
    return status;
}

}  // namespace

Status DecodeReduced(const unsigned char* data, std::size_t size, const std::vector<int>& maxSides,
                     ReducedPhoto* out, bool applyOrientation, MemoryBudget* budget) {
    if (!HasJpegSignature(data, size)) {
        *out = ReducedPhoto();
        return Status::Fail(Failure::NotJpeg);
    }
    auto job = std::make_unique<DecodeJob>();
    PrimeMemorySource(&job->source, data, size, &job->trap);
    job->budget = budget;
    if (budget != nullptr) job->limit = budget->limit();
    return Finish(job.get(), maxSides, out, applyOrientation);
}

Status DecodeReduced(const unsigned char* data, std::size_t size, int maxSide, ReducedPhoto* out,
                     bool applyOrientation, MemoryBudget* budget) {
    return DecodeReduced(data, size, std::vector<int>{maxSide}, out, applyOrientation, budget);
}

Status DecodeReducedFile(SourceReader& reader, const std::vector<int>& maxSides, ReducedPhoto* out,
                         bool applyOrientation, MemoryBudget* budget) {
    auto job = std::make_unique<DecodeJob>();
    job->budget = budget;
    if (budget != nullptr) job->limit = budget->limit();
    if (Status primed = PrimeFileSource(&job->source, &reader, &job->trap); !primed.ok()) {
        *out = ReducedPhoto();
        return primed;
    }
    if (!HasJpegSignature(job->source.data, job->source.size)) {
        *out = ReducedPhoto();
        return Status::Fail(Failure::NotJpeg);
    }
    return Finish(job.get(), maxSides, out, applyOrientation);
}

}  // namespace zentavo
