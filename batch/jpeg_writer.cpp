#include "jpeg_writer.h"

#include <cstdlib>

#include "jpeg_error.h"

namespace zentavo {

namespace {

constexpr int kFullColourQuality = 90;

// Everything one encode owns; it outlives the guarded frame, so a longjmp skips no destructor.
struct EncodeJob {
    JpegErrorTrap trap;
    jpeg_compress_struct cinfo;
    bool created = false;
    unsigned char* buffer = nullptr;  // malloc'ed by libjpeg's memory destination
    unsigned long size = 0;

    ~EncodeJob() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(buffer);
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
bool EncodeGuarded(EncodeJob* job, const Picture* picture, const std::uint8_t* icc,
                   unsigned int iccSize, int quality, const std::string* record) {
    if (setjmp(job->trap.jump)) return false;
    jpeg_compress_struct* cinfo = &job->cinfo;
    job->created = true;  // the zeroed struct is safe to destroy even if creation fails
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, &job->buffer, &job->size);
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
    if (iccSize > 0) jpeg_write_icc_profile(cinfo, icc, iccSize);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(picture->row(static_cast<int>(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

Status EncodeJpeg(const Picture& picture, const std::vector<std::uint8_t>& icc, int quality,
                  std::vector<std::uint8_t>* out, const std::string& record) {
    out->clear();
    if (picture.width < 1 || picture.height < 1 || ColourSpaceFor(picture.components) == JCS_UNKNOWN)
        return Status::Fail(Failure::Corrupt, "nothing to encode");
    EncodeJob job{};
    InstallErrorTrap(reinterpret_cast<j_common_ptr>(&job.cinfo), &job.trap);
    const int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    if (!EncodeGuarded(&job, &picture, icc.data(), static_cast<unsigned int>(icc.size()), q, &record)) {
        Status status = TrappedStatus(job.trap);
        // The only ways an encode fails are memory and libjpeg's dimension limits.
        if (status.failure == Failure::Corrupt) status.failure = Failure::TooLarge;
        return status;
    }
    out->assign(job.buffer, job.buffer + job.size);
    return Status::Ok();
}

}  // namespace zentavo
