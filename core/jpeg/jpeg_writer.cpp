#include "jpeg/jpeg_writer.h"

#include <cstdlib>

#include "metadata/colour_profile.h"
#include "jpeg/jpeg_error.h"

namespace zentavo {

namespace {

constexpr int kFullColourQuality = 90;
constexpr std::size_t kMaxSegmentPayload = 65533;

// A payload too large for one segment is left out rather than cut.
std::vector<std::uint8_t> Fitting(std::vector<std::uint8_t> payload) {
    if (payload.size() > kMaxSegmentPayload) payload.clear();
    return payload;
}

// The encoder's output: one block reserved at about the size the file will have, grown by
// realloc when a photo needs more. Why not libjpeg's memory destination: it starts at 4 KiB and
// doubles into a new block each time, so a 100 KB copy touches 250 KB of fresh pages and copies
// 120 KB on the way, about as much as encoding its last rows.
struct GrowingDestination {
    jpeg_destination_mgr mgr;  // first, so cinfo->dest can be cast back
    unsigned char* data = nullptr;  // malloc'ed
    std::size_t capacity = 0;
};

GrowingDestination* DestinationOf(j_compress_ptr cinfo) {
    return reinterpret_cast<GrowingDestination*>(cinfo->dest);
}

void InitDestination(j_compress_ptr cinfo) {
    GrowingDestination* dest = DestinationOf(cinfo);
    dest->mgr.next_output_byte = dest->data;
    dest->mgr.free_in_buffer = dest->capacity;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    GrowingDestination* dest = DestinationOf(cinfo);
    // libjpeg calls this only when the whole block is full.
    const std::size_t grown = dest->capacity * 2;
    auto* data = static_cast<unsigned char*>(std::realloc(dest->data, grown));
    if (data == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    dest->data = data;
    dest->mgr.next_output_byte = data + dest->capacity;
    dest->mgr.free_in_buffer = grown - dest->capacity;
    dest->capacity = grown;
    return TRUE;
}

void TermDestination(j_compress_ptr) {}

// What to reserve for the file: the metadata plus a quarter byte per sample, which holds a
// reduced photo at quality 90 or so; a larger file grows the block. Untouched pages of the
// reservation cost nothing.
std::size_t InitialCapacity(const Picture& picture, std::size_t metadata) {
    return metadata + 4096 + std::size_t(picture.width) * picture.height * picture.components / 4;
}

// Everything one encode owns; it outlives the guarded frame, so a longjmp skips no destructor.
struct EncodeJob {
    JpegErrorTrap trap;
    jpeg_compress_struct cinfo;
    bool created = false;
    GrowingDestination dest;

    ~EncodeJob() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(dest.data);
    }
};

J_COLOR_SPACE ColourSpaceFor(int components) {
    switch (components) {
        case 1: return JCS_GRAYSCALE;
        case 3: return JCS_EXT_RGB;
        case 4: return JCS_CMYK;
        default: return JCS_UNKNOWN;
    }
}

// Guarded frame (see JpegErrorTrap): the whole encode.
bool EncodeGuarded(EncodeJob* job, const Picture* picture, const CopyMetadata* metadata, int quality,
                   const std::string* record) {
    if (setjmp(job->trap.jump)) return false;
    jpeg_compress_struct* cinfo = &job->cinfo;
    job->created = true;  // the zeroed struct is safe to destroy even if creation fails
    jpeg_create_compress(cinfo);
    job->dest.capacity = InitialCapacity(*picture, metadata->icc.size() + metadata->exif.size() +
                                                       metadata->xmp.size() + metadata->iptc.size() + record->size());
    job->dest.data = static_cast<unsigned char*>(std::malloc(job->dest.capacity));
    if (job->dest.data == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    job->dest.mgr.init_destination = InitDestination;
    job->dest.mgr.empty_output_buffer = EmptyOutputBuffer;
    job->dest.mgr.term_destination = TermDestination;
    cinfo->dest = &job->dest.mgr;
    cinfo->image_width = static_cast<JDIMENSION>(picture->width);
    cinfo->image_height = static_cast<JDIMENSION>(picture->height);
    cinfo->input_components = picture->components;
    cinfo->in_color_space = ColourSpaceFor(picture->components);
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    // At high quality the colour keeps the full resolution of our averaging: 2 x 2 subsampling
    // would throw away more than the quantisation does.
    if (picture->components == 3 && quality >= kFullColourQuality) {
        for (int c = 0; c < cinfo->num_components; ++c)
            cinfo->comp_info[c].h_samp_factor = cinfo->comp_info[c].v_samp_factor = 1;
    }
    // libjpeg's standard Huffman tables: optimised ones made the corpus copies 5 % smaller but
    // cost about 10 % more CPU per photo (a second pass over buffered coefficients), and the
    // conversion is meant to run close to the bare decode.
    cinfo->optimize_coding = FALSE;
    jpeg_start_compress(cinfo, TRUE);
    // The record first, right behind the JFIF or Adobe header, so that one small read finds it.
    if (!record->empty())
        jpeg_write_marker(cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(record->data()),
                          static_cast<unsigned int>(record->size()));
    const auto write = [cinfo](int marker, const std::vector<std::uint8_t>& payload) {
        if (!payload.empty())
            jpeg_write_marker(cinfo, marker, payload.data(), static_cast<unsigned int>(payload.size()));
    };
    write(JPEG_APP0 + 1, metadata->exif);
    write(JPEG_APP0 + 1, metadata->xmp);
    if (!metadata->icc.empty())
        jpeg_write_icc_profile(cinfo, metadata->icc.data(), static_cast<unsigned int>(metadata->icc.size()));
    write(JPEG_APP0 + 13, metadata->iptc);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(picture->row(static_cast<int>(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

CopyMetadata CopyMetadataFor(const SourceMetadata& source, const CopySettings& settings, const Picture& picture) {
    CopyMetadata copy;
    copy.icc = source.icc;
    // Without its EXIF colour space (or a profile) every viewer would take the copy for sRGB.
    if (copy.icc.empty() && picture.components == 3 && source.exif.AdobeRgb()) {
        static const std::vector<std::uint8_t> kAdobeRgb = AdobeRgbCompatibleProfile();  // computed once
        copy.icc = kAdobeRgb;
    }
    if (settings.metadata != MetadataPolicy::Rights) return copy;
    ExifRights exif = source.exif;
    IptcRights iptc = source.iptc;
    XmpRights xmp = source.xmp;
    // A notice in any of the three is the source's own, and no other is put beside it; nor where
    // part of the IPTC block could not be read, as the source's notice may be in that part.
    if (IsCopyrightText(settings.copyright) && !exif.copyright && !iptc.HasCopyrightNotice() && !iptc.damaged &&
        !xmp.HasCopyrightNotice()) {
        exif.copyright = ExifAscii(settings.copyright);
        AddIptcCopyright(&iptc, settings.copyright);
        AddXmpCopyright(&xmp, settings.copyright);
    }
    copy.exif = Fitting(WriteExifRights(exif, picture.width, picture.height));
    copy.xmp = Fitting(WriteXmpRights(xmp));
    copy.iptc = Fitting(WriteIptcRights(iptc));
    return copy;
}

Status EncodeJpeg(const Picture& picture, const CopyMetadata& metadata, int quality,
                  std::vector<std::uint8_t>* out, const std::string& record) {
    out->clear();
    if (picture.width < 1 || picture.height < 1 || ColourSpaceFor(picture.components) == JCS_UNKNOWN)
        return Status::Fail(Failure::Corrupt, "nothing to encode");
    EncodeJob job{};
    InstallErrorTrap(reinterpret_cast<j_common_ptr>(&job.cinfo), &job.trap);
    const int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    if (!EncodeGuarded(&job, &picture, &metadata, q, &record)) {
        Status status = TrappedStatus(job.trap);
        // The only ways an encode fails are memory and libjpeg's dimension limits.
        if (status.failure == Failure::Corrupt) status.failure = Failure::TooLarge;
        return status;
    }
    out->assign(job.dest.data, job.dest.data + (job.dest.capacity - job.dest.mgr.free_in_buffer));
    return Status::Ok();
}

}  // namespace zentavo
