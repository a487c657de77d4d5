#include "test_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

#include "temp_dir.h"

namespace zentavo::test {
namespace {

// libjpeg reports fatal errors through error_exit; jump back to the C-style frame that set the
// buffer. The frames between hold no C++ objects with destructors.
struct JumpError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void JumpOnError(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JumpError*>(cinfo->err)->jump, 1);
}

std::uint8_t DefaultPixel(int x, int y, int c) {
    return static_cast<std::uint8_t>((x * 3 + y * 5 + c * 70) & 0xFF);
}

// Encodes into a malloc'ed buffer; returns false on a libjpeg error.
bool EncodeRaw(const JpegRecipe& recipe, const unsigned char* pixels, const jpeg_scan_info* scans,
               unsigned char** outBuf, unsigned long* outSize) {
    jpeg_compress_struct cinfo;
    JumpError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JumpOnError;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, outBuf, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(recipe.width);
    cinfo.image_height = static_cast<JDIMENSION>(recipe.height);
    cinfo.input_components = recipe.components;
    cinfo.in_color_space = recipe.components == 1 ? JCS_GRAYSCALE : recipe.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    if (recipe.components == 4) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (recipe.components >= 3) {
        cinfo.comp_info[0].h_samp_factor = recipe.hSamp;
        cinfo.comp_info[0].v_samp_factor = recipe.vSamp;
    }
    jpeg_set_quality(&cinfo, recipe.quality, TRUE);
    if (recipe.progressive) jpeg_simple_progression(&cinfo);
    if (scans != nullptr) {
        cinfo.scan_info = scans;
        cinfo.num_scans = static_cast<int>(recipe.scans.size());
    }
    cinfo.restart_in_rows = recipe.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    for (const ExtraMarker& m : recipe.markers)
        jpeg_write_marker(&cinfo, m.code, m.payload.data(), static_cast<unsigned>(m.payload.size()));
    if (!recipe.icc.empty())
        jpeg_write_icc_profile(&cinfo, recipe.icc.data(), static_cast<unsigned>(recipe.icc.size()));
    const std::size_t stride = std::size_t(recipe.width) * recipe.components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

struct RawDecoded {
    int width, height, components, colorSpace;
    int hSamp, vSamp;
    bool adobe;
    unsigned char* pixels;   // malloc'ed
    unsigned char* icc;      // malloc'ed by libjpeg
    unsigned int iccSize;
};

// Decodes into malloc'ed buffers; markers are copied out through `markers` after success.
bool DecodeRaw(const Bytes& jpeg, RawDecoded* out, std::vector<ExtraMarker>* markers) {
    jpeg_decompress_struct cinfo;
    JumpError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JumpOnError;
    out->pixels = nullptr;
    out->icc = nullptr;
    out->iccSize = 0;
    if (setjmp(err.jump)) {
        std::free(out->pixels);
        out->pixels = nullptr;
        std::free(out->icc);
        out->icc = nullptr;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    out->colorSpace = cinfo.jpeg_color_space;
    out->adobe = cinfo.saw_Adobe_marker;
    out->hSamp = cinfo.comp_info[0].h_samp_factor;
    out->vSamp = cinfo.comp_info[0].v_samp_factor;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        markers->push_back({m->marker, Bytes(m->data, m->data + m->data_length)});
    jpeg_read_icc_profile(&cinfo, &out->icc, &out->iccSize);
    jpeg_start_decompress(&cinfo);
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    out->components = cinfo.output_components;
    const std::size_t stride = std::size_t(out->width) * out->components;
    out->pixels = static_cast<unsigned char*>(std::malloc(stride * out->height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->pixels + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Writes TIFF fields in the byte order of the block: "II" little-endian, "MM" big-endian.
struct TiffWriter {
    Bytes& b;
    bool bigEndian;
    void U16(unsigned v) {
        const unsigned char lo = v & 0xFF, hi = (v >> 8) & 0xFF;
        b.push_back(bigEndian ? hi : lo);
        b.push_back(bigEndian ? lo : hi);
    }
    void U32(unsigned v) {
        U16(bigEndian ? v >> 16 : v & 0xFFFF);
        U16(bigEndian ? v & 0xFFFF : v >> 16);
    }
    // An IFD entry up to its 4-byte value field, which the caller writes.
    void EntryHead(unsigned tag, unsigned type, unsigned count) { U16(tag); U16(type); U32(count); }
};

}  // namespace

Bytes MakeJpeg(const JpegRecipe& recipe) {
    const auto pixel = recipe.pixel ? recipe.pixel : DefaultPixel;
    Bytes pixels(std::size_t(recipe.width) * recipe.height * recipe.components);
    std::size_t i = 0;
    for (int y = 0; y < recipe.height; ++y)
        for (int x = 0; x < recipe.width; ++x)
            for (int c = 0; c < recipe.components; ++c) pixels[i++] = pixel(x, y, c);
    std::vector<jpeg_scan_info> scans;
    for (const ScanStep& step : recipe.scans) {
        jpeg_scan_info info{};
        if (step.component < 0) {
            info.comps_in_scan = recipe.components;
            for (int c = 0; c < recipe.components; ++c) info.component_index[c] = c;
        } else {
            info.comps_in_scan = 1;
            info.component_index[0] = step.component;
        }
        info.Ss = step.Ss;
        info.Se = step.Se;
        info.Ah = step.Ah;
        info.Al = step.Al;
        scans.push_back(info);
    }
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    if (!EncodeRaw(recipe, pixels.data(), scans.empty() ? nullptr : scans.data(), &buf, &size)) {
        std::free(buf);
        throw std::runtime_error("MakeJpeg: libjpeg failed");
    }
    Bytes out(buf, buf + size);
    std::free(buf);
    return out;
}

Bytes MakeExif(int orientation, bool withGps, bool bigEndian) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    TiffWriter w{b, bigEndian};
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    w.U16(42);
    w.U32(8);  // IFD0 right after the 8-byte TIFF header
    const unsigned entries = withGps ? 2 : 1;
    w.U16(entries);
    w.EntryHead(0x0112, 3, 1);  // Orientation, one SHORT: in the first two bytes of the field
    w.U16(static_cast<unsigned>(orientation));
    w.U16(0);
    const unsigned gpsOffset = 8 + 2 + 12 * entries + 4;
    if (withGps) {
        w.EntryHead(0x8825, 4, 1);  // GPS IFD pointer, LONG
        w.U32(gpsOffset);
    }
    w.U32(0);
    if (withGps) {
        w.U16(1);
        w.EntryHead(0x0001, 2, 2);  // GPSLatitudeRef "N\0", inline
        b.insert(b.end(), {'N', 0, 0, 0});
        w.U32(0);
    }
    return b;
}

bool DecodeJpeg(const Bytes& jpeg, Decoded* out) {
    RawDecoded raw{};
    std::vector<ExtraMarker> markers;
    if (!DecodeRaw(jpeg, &raw, &markers)) return false;
    out->width = raw.width;
    out->height = raw.height;
    out->components = raw.components;
    out->colorSpace = raw.colorSpace;
    out->adobeMarker = raw.adobe;
    out->hSamp = raw.hSamp;
    out->vSamp = raw.vSamp;
    out->pixels.assign(raw.pixels, raw.pixels + std::size_t(raw.width) * raw.height * raw.components);
    out->icc.assign(raw.icc, raw.icc + raw.iccSize);
    out->markers = std::move(markers);
    std::free(raw.pixels);
    std::free(raw.icc);
    return true;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string WritePhoto(const TempDir& dir, const std::string& relative, int width, int height) {
    JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    const std::string path = dir.WriteFile(relative, "");
    WriteFileBytes(path, MakeJpeg(recipe));
    return path;
}

}  // namespace zentavo::test
