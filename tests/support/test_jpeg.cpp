/*
 * Builds JPEG test inputs and reads them back. MakeJpeg fills a pixel buffer from the recipe's
 * pixel function and encodes it through libjpeg, with an optional scan script, extra markers and
 * an ICC profile. The EXIF, IPTC and XMP builders assemble marker payloads byte by byte, with TIFF
 * offsets patched once each IFD's place is known. MakeFlatJpeg writes a whole file by hand whose
 * entropy data is only the shortest codes. libjpeg's fatal errors come back through setjmp and
 * longjmp, and libjpeg's malloc'ed buffers are copied into Bytes and freed.
 */
#include "support/test_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

#include "support/temp_dir.h"

namespace zentavo::test {
namespace {

// libjpeg reports fatal errors through error_exit; jump back to the C-style frame that set the
// buffer. The frames between hold no C++ objects with destructors.
struct JumpError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void JumpOnError(j_common_ptr cinfo) {
    // Never returns: control resumes at the setjmp of the frame that installed this handler, which
    // gets 1.
    longjmp(reinterpret_cast<JumpError*>(cinfo->err)->jump, 1);
}

std::uint8_t DefaultPixel(int x, int y, int c) {
    // Example: x = 1, y = 2, c = 1 gives 3 + 10 + 70 = 83; x = 100, y = 0, c = 0 gives 300 & 0xFF
    // = 44.
    return static_cast<std::uint8_t>((x * 3 + y * 5 + c * 70) & 0xFF);
}

// Encodes into a malloc'ed buffer; returns false on a libjpeg error.
bool EncodeRaw(const JpegRecipe& recipe, const unsigned char* pixels, const jpeg_scan_info* scans,
               unsigned char** outBuf, unsigned long* outSize) {
    jpeg_compress_struct cinfo;
    JumpError err;
    cinfo.err = jpeg_std_error(&err.pub);
    // jpeg_std_error installs the default handlers first, and only error_exit is replaced, so
    // warnings keep the default behaviour.
    err.pub.error_exit = JumpOnError;
    // Nonzero after JumpOnError jumps back. The output buffer may already be allocated, and the
    // caller frees it.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, outBuf, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(recipe.width);
    cinfo.image_height = static_cast<JDIMENSION>(recipe.height);
    cinfo.input_components = recipe.components;
    // 1 component means grayscale, 3 means RGB, and any other count is treated as CMYK.
    cinfo.in_color_space = recipe.components == 1 ? JCS_GRAYSCALE : recipe.components == 3 ? JCS_RGB : JCS_CMYK;
    // Must follow in_color_space, because the defaults choose the JPEG colour space from it; later
    // calls then override parts of them.
    jpeg_set_defaults(&cinfo);
    if (recipe.components == 4) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (recipe.components >= 3) {
        // Only the first component's sampling changes; the others keep what the defaults gave. For
        // example, 2 and 2 give a luma block of 16x16 pixels for each MCU.
        cinfo.comp_info[0].h_samp_factor = recipe.hSamp;
        cinfo.comp_info[0].v_samp_factor = recipe.vSamp;
    }
    // TRUE limits the quantization values to the baseline range.
    jpeg_set_quality(&cinfo, recipe.quality, TRUE);
    if (recipe.progressive) jpeg_simple_progression(&cinfo);
    // A supplied script replaces the one jpeg_simple_progression set; MakeJpeg builds it one entry
    // for each recipe.scans step, hence the count.
    if (scans != nullptr) {
        cinfo.scan_info = scans;
        cinfo.num_scans = static_cast<int>(recipe.scans.size());
    }
    // 0 rows writes no restart markers.
    cinfo.restart_in_rows = recipe.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts markers only between jpeg_start_compress and the first scanline, so they
    // follow the SOI and its own headers.
    for (const ExtraMarker& m : recipe.markers)
        jpeg_write_marker(&cinfo, m.code, m.payload.data(), static_cast<unsigned>(m.payload.size()));
    if (!recipe.icc.empty())
        jpeg_write_icc_profile(&cinfo, recipe.icc.data(), static_cast<unsigned>(recipe.icc.size()));
    // Bytes for each row, for example a width of 10 with 3 components gives 30.
    const std::size_t stride = std::size_t(recipe.width) * recipe.components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but it only reads the rows it is given.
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
    // Cleared before setjmp, so the error path frees only what was really allocated; freeing
    // nullptr does nothing.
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
    // Every APPn marker from APP0 to APP15 and COM are kept, up to their full 0xFFFF bytes; this
    // must precede jpeg_read_header.
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    // TRUE makes a stream that holds tables but no image an error.
    jpeg_read_header(&cinfo, TRUE);
    out->colorSpace = cinfo.jpeg_color_space;
    out->adobe = cinfo.saw_Adobe_marker;
    out->hSamp = cinfo.comp_info[0].h_samp_factor;
    out->vSamp = cinfo.comp_info[0].v_samp_factor;
    // read_header has filled marker_list in file order, so markers keeps that order.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        markers->push_back({m->marker, Bytes(m->data, m->data + m->data_length)});
    // Allocates the profile only when the file holds one; otherwise icc stays nullptr and iccSize
    // 0.
    jpeg_read_icc_profile(&cinfo, &out->icc, &out->iccSize);
    jpeg_start_decompress(&cinfo);
    // The output size and component count are set only by jpeg_start_decompress.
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
        // Example: 0x1234 is written 34 12 in little-endian and 12 34 in big-endian.
        const unsigned char lo = v & 0xFF, hi = (v >> 8) & 0xFF;
        b.push_back(bigEndian ? hi : lo);
        b.push_back(bigEndian ? lo : hi);
    }
    void U32(unsigned v) {
        // The high half goes first in big-endian: 8 becomes 00 00 00 08, or 08 00 00 00 in
        // little-endian.
        U16(bigEndian ? v >> 16 : v & 0xFFFF);
        U16(bigEndian ? v & 0xFFFF : v >> 16);
    }
    // An IFD entry up to its 4-byte value field, which the caller writes.
    void EntryHead(unsigned tag, unsigned type, unsigned count) { U16(tag); U16(type); U32(count); }
};

}  // namespace

Bytes MakeJpeg(const JpegRecipe& recipe) {
    // Falls back to DefaultPixel when the recipe gives no pixel function.
    const auto pixel = recipe.pixel ? recipe.pixel : DefaultPixel;
    // Interleaved, row by row, with a pixel's components adjacent, matching the stride that
    // EncodeRaw reads with.
    Bytes pixels(std::size_t(recipe.width) * recipe.height * recipe.components);
    std::size_t i = 0;
    for (int y = 0; y < recipe.height; ++y)
        for (int x = 0; x < recipe.width; ++x)
            for (int c = 0; c < recipe.components; ++c) pixels[i++] = pixel(x, y, c);
    std::vector<jpeg_scan_info> scans;
    for (const ScanStep& step : recipe.scans) {
        jpeg_scan_info info{};
        // A negative component means one scan over every component, in order.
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
    // An empty script passes nullptr, so libjpeg keeps its own default or progressive script.
    if (!EncodeRaw(recipe, pixels.data(), scans.empty() ? nullptr : scans.data(), &buf, &size)) {
        std::free(buf);
        throw std::runtime_error("MakeJpeg: libjpeg failed");
    }
    // Copied into Bytes because libjpeg allocated the buffer with malloc.
    Bytes out(buf, buf + size);
    std::free(buf);
    return out;
}

Bytes MakeExif(int orientation, bool withGps, bool bigEndian) {
    // The six-byte EXIF header; every TIFF offset below counts from the byte after it.
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    TiffWriter w{b, bigEndian};
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    // 42 identifies TIFF in either byte order.
    w.U16(42);
    w.U32(8);  // IFD0 right after the 8-byte TIFF header
    const unsigned entries = withGps ? 2 : 1;
    w.U16(entries);
    w.EntryHead(0x0112, 3, 1);  // Orientation, one SHORT: in the first two bytes of the field
    w.U16(static_cast<unsigned>(orientation));
    w.U16(0);
    // Header 8 + count 2 + 12 for each entry + 4 for the link: with GPS that is 8 + 2 + 24 + 4 =
    // 38, right after IFD0.
    const unsigned gpsOffset = 8 + 2 + 12 * entries + 4;
    if (withGps) {
        w.EntryHead(0x8825, 4, 1);  // GPS IFD pointer, LONG
        w.U32(gpsOffset);
    }
    // A next-IFD link of 0 means there is no IFD1.
    w.U32(0);
    if (withGps) {
        w.U16(1);
        // Two ASCII bytes fit in the four-byte value field and are padded with zeros.
        w.EntryHead(0x0001, 2, 2);  // GPSLatitudeRef "N\0", inline
        b.insert(b.end(), {'N', 0, 0, 0});
        w.U32(0);
    }
    return b;
}

ExifEntry ExifText(unsigned tag, const std::string& text) {
    // Type 2 is ASCII, and the count includes the terminating zero: "ab" gives 3 bytes.
    ExifEntry e{tag, 2, Bytes(text.begin(), text.end())};
    e.value.push_back(0);
    return e;
}

namespace {

// Writes one IFD at the end of `b` (TIFF offsets count from `tiff`): its entries, the link to
// the next IFD (patched later through *linkAt), then the values that do not fit in four bytes.
// `extra` entries (sub-IFD pointers) are LONG offsets patched through *pointerAt.
void WriteIfd(Bytes& b, std::size_t tiff, TiffWriter& w, const std::vector<ExifEntry>& entries,
              const std::vector<unsigned>& pointers, std::vector<std::size_t>* pointerAt, std::size_t* linkAt) {
    const std::size_t count = entries.size() + pointers.size();
    // The TIFF offset where the out-of-line values will start: an IFD at offset 8 with 3 entries
    // puts them at 8 + 2 + 36 + 4 = 50.
    std::size_t valuesAt = b.size() - tiff + 2 + 12 * count + 4;
    w.U16(static_cast<unsigned>(count));
    std::vector<const ExifEntry*> outOfLine;
    for (const ExifEntry& e : entries) {
        // A SHORT takes the value's first two bytes as big-endian and writes them in the block's
        // order, with a count of 1, so it needs at least two bytes.
        const bool isShort = e.type == 3;
        const std::size_t n = isShort ? 1 : e.value.size();
        w.EntryHead(e.tag, e.type, static_cast<unsigned>(n));
        if (isShort) {
            w.U16(static_cast<unsigned>(e.value[0] << 8 | e.value[1]));
            w.U16(0);
        } else if (n <= 4) {
            b.insert(b.end(), e.value.begin(), e.value.end());
            b.insert(b.end(), 4 - n, 0);
        } else {
            w.U32(static_cast<unsigned>(valuesAt));
            // Values start at even offsets: a 5-byte value at 50 moves the next one to 56.
            valuesAt += n + (n & 1);
            outOfLine.push_back(&e);
        }
    }
    for (const unsigned tag : pointers) {
        w.EntryHead(tag, 4, 1);
        // Stored as an index into `b`, not as a TIFF offset, because Patch writes into `b`
        // directly.
        pointerAt->push_back(b.size());
        w.U32(0);
    }
    *linkAt = b.size();
    // Written as 0 for now; the caller patches it only when another IFD follows.
    w.U32(0);
    // Written in the same order their offsets were handed out above, so each lands where its entry
    // points.
    for (const ExifEntry* e : outOfLine) {
        b.insert(b.end(), e->value.begin(), e->value.end());
        if (e->value.size() & 1) b.push_back(0);
    }
}

// Overwrites the four bytes at index `at` with `value` in the block's byte order.
void Patch(Bytes& b, std::size_t at, std::size_t value, bool bigEndian) {
    Bytes v;
    TiffWriter w{v, bigEndian};
    w.U32(static_cast<unsigned>(value));
    std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at));
}

void PutBigEndian(Bytes& b, std::size_t value, int bytes) {
    // Most significant byte first: 0x0404 with 2 bytes gives 04 04.
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PutResource(Bytes& b, unsigned id, const Bytes& data) {
    // Resource layout: a four-byte signature, a two-byte id, an empty name as a zero length byte
    // plus a pad byte, a four-byte size, then the data padded to an even length.
    b.insert(b.end(), {'8', 'B', 'I', 'M'});
    PutBigEndian(b, id, 2);
    b.insert(b.end(), {0, 0});  // empty name, padded
    PutBigEndian(b, data.size(), 4);
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
}

}  // namespace

Bytes MakeExifBlock(const ExifRecipe& recipe) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    // 6, the length of the EXIF header; offsets inside the block are measured from here.
    const std::size_t tiff = b.size();
    TiffWriter w{b, recipe.bigEndian};
    b.push_back(recipe.bigEndian ? 'M' : 'I');
    b.push_back(recipe.bigEndian ? 'M' : 'I');
    w.U16(42);
    w.U32(8);
    std::vector<unsigned> pointers;
    // The EXIF pointer comes before the GPS pointer, and `next` takes pointerAt in that same
    // order.
    if (!recipe.exif.empty()) pointers.push_back(0x8769);
    if (!recipe.gps.empty()) pointers.push_back(0x8825);
    std::vector<std::size_t> pointerAt, unused;
    std::size_t link0 = 0, link = 0;
    // link0 is kept for IFD1. The later IFDs' links all go to `link` and stay 0.
    WriteIfd(b, tiff, w, recipe.ifd0, pointers, &pointerAt, &link0);
    std::size_t next = 0;
    if (!recipe.exif.empty()) {
        // Points the entry at the offset where the sub-IFD is about to be written.
        Patch(b, pointerAt[next++], b.size() - tiff, recipe.bigEndian);
        std::vector<std::size_t> interopAt;
        // The 0xA005 pointer to the interoperability IFD is added only when it has entries.
        WriteIfd(b, tiff, w, recipe.exif, recipe.interop.empty() ? std::vector<unsigned>{} : std::vector<unsigned>{0xA005},
                 &interopAt, &link);
        if (!recipe.interop.empty()) {
            Patch(b, interopAt[0], b.size() - tiff, recipe.bigEndian);
            WriteIfd(b, tiff, w, recipe.interop, {}, &unused, &link);
        }
    }
    if (!recipe.gps.empty()) {
        Patch(b, pointerAt[next++], b.size() - tiff, recipe.bigEndian);
        WriteIfd(b, tiff, w, recipe.gps, {}, &unused, &link);
    }
    if (!recipe.thumbnail.empty()) {
        // IFD0's link is set only when there is a thumbnail; otherwise it stays 0.
        Patch(b, link0, b.size() - tiff, recipe.bigEndian);
        const std::size_t ifd1 = b.size() - tiff;
        // The thumbnail follows IFD1's two entries and its link: IFD1 at 100 puts it at 100 + 2 +
        // 24 + 4 = 130.
        const std::size_t data = ifd1 + 2 + 2 * 12 + 4;
        w.U16(2);
        w.EntryHead(0x0201, 4, 1);  // JPEGInterchangeFormat
        w.U32(static_cast<unsigned>(data));
        w.EntryHead(0x0202, 4, 1);  // JPEGInterchangeFormatLength
        w.U32(static_cast<unsigned>(recipe.thumbnail.size()));
        w.U32(0);
        b.insert(b.end(), recipe.thumbnail.begin(), recipe.thumbnail.end());
    }
    return b;
}

Bytes MakeFlatJpeg(int width, int height, bool progressive) {
    // SOI.
    Bytes b = {0xFF, 0xD8};
    const auto segment = [&b](unsigned marker, const Bytes& payload) {
        b.insert(b.end(), {0xFF, static_cast<unsigned char>(marker)});
        PutBigEndian(b, payload.size() + 2, 2);
        b.insert(b.end(), payload.begin(), payload.end());
    };
    // Table 0 with 8-bit precision and all 64 quantization values set to 1.
    Bytes dqt = {0};
    dqt.insert(dqt.end(), 64, 1);
    segment(0xDB, dqt);
    // Precision 8, height, width, and 3 components: component 1 sampled 2x2 (0x22), components 2
    // and 3 sampled 1x1, all using quantization table 0.
    Bytes sof = {8};
    PutBigEndian(sof, static_cast<std::size_t>(height), 2);
    PutBigEndian(sof, static_cast<std::size_t>(width), 2);
    sof.insert(sof.end(), {3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
    // 0xC0 is baseline and 0xC2 progressive.
    segment(progressive ? 0xC2 : 0xC0, sof);
    // One DC table and one AC table of a single one-bit code each: DC difference 0, and end of
    // block (EOB0 in a progressive AC scan).
    for (const unsigned char table : {0x00, 0x10}) {
        // The class and id byte, one code of length 1, fifteen counts of 0 for the longer lengths,
        // then symbol 0.
        Bytes dht = {table, 1};
        dht.insert(dht.end(), 15, 0);
        dht.push_back(0);
        segment(0xC4, dht);
    }
    // A scan of `bits` zero bits, the last byte filled up with ones as JPEG asks.
    const auto scan = [&](const Bytes& header, std::uint64_t bits) {
        segment(0xDA, header);
        // Example: 13 bits give one zero byte, then 0xFF >> 5 = 0x07, which is five zero bits
        // followed by ones.
        b.insert(b.end(), static_cast<std::size_t>(bits / 8), 0);
        if (bits % 8 != 0) b.push_back(static_cast<unsigned char>(0xFF >> (bits % 8)));
    };
    // Blocks along a side, rounded up: 17 pixels need 3.
    const auto blocks = [](std::uint64_t side) { return (side + 7) / 8; };
    const std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // The 2x2 luma sampling makes each MCU 16x16 pixels: 33x17 gives 3 * 2 = 6 MCUs.
    const std::uint64_t mcus = ((w + 15) / 16) * ((h + 15) / 16);
    if (!progressive) {
        // Baseline: each MCU holds 4 luma and 2 chroma blocks of 2 bits each (DC code plus EOB),
        // so 6 MCUs give 72 bits.
        scan({3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0}, mcus * 6 * 2);
    } else {
        // The first progressive scan carries only DC, interleaved, at one bit per block.
        scan({3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 0, 0}, mcus * 6);
        // AC scans hold one component each and count its own blocks, not padded to whole MCUs. A
        // width of 33 gives 5 luma columns and blocks(17) = 3 chroma columns.
        scan({1, 1, 0x00, 1, 63, 0}, blocks(w) * blocks(h));
        for (const unsigned char c : {2, 3}) scan({1, c, 0x00, 1, 63, 0}, blocks((w + 1) / 2) * blocks((h + 1) / 2));
    }
    // EOI.
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

Bytes MakeIptcBlock(const std::vector<IptcEntry>& datasets, const std::string& thumbnail) {
    // The resource block's signature string and its zero byte.
    Bytes b = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
    // A resolution resource 0x03ED, filled with 16 bytes of 1.
    PutResource(b, 0x03ED, Bytes(16, 1));  // resolution info
    if (!thumbnail.empty()) PutResource(b, 0x040C, Bytes(thumbnail.begin(), thumbnail.end()));
    Bytes iim;
    for (const IptcEntry& d : datasets) {
        // Each dataset is 0x1C, its record and number bytes, a two-byte big-endian length, then
        // the value.
        iim.insert(iim.end(), {0x1C, static_cast<unsigned char>(d.record), static_cast<unsigned char>(d.number)});
        PutBigEndian(iim, d.value.size(), 2);
        iim.insert(iim.end(), d.value.begin(), d.value.end());
    }
    // Written even when there are no datasets, as a resource of size 0.
    PutResource(b, 0x0404, iim);
    return b;
}

Bytes MakeXmpBlock(const std::string& packet) {
    // Length 29 takes the 28-character namespace string together with its terminating zero byte,
    // which must come before the packet.
    const std::string all = std::string("http://ns.adobe.com/xap/1.0/", 29) + packet;
    return Bytes(all.begin(), all.end());
}

bool DecodeJpeg(const Bytes& jpeg, Decoded* out) {
    // Zeroed so that each field has a value before DecodeRaw fills it.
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
    // Copied out of the malloc'ed buffer, which is freed below.
    out->pixels.assign(raw.pixels, raw.pixels + std::size_t(raw.width) * raw.height * raw.components);
    // With no profile, icc is nullptr and iccSize is 0, so the range is empty.
    out->icc.assign(raw.icc, raw.icc + raw.iccSize);
    out->markers = std::move(markers);
    std::free(raw.pixels);
    std::free(raw.icc);
    return true;
}

Bytes ReadFileBytes(const std::string& path) {
    // NativePath so that UTF-8 names open correctly on Windows too.
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    // trunc replaces any earlier content.
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes MakePhoto(int width, int height) {
    // The other recipe fields keep JpegRecipe's defaults.
    JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    return MakeJpeg(recipe);
}

std::string WritePhoto(const TempDir& dir, const std::string& relative, int width, int height) {
    // Writing no bytes creates the parent folders and gives back the full path. The photo then
    // overwrites the file.
    const std::string path = dir.WriteFile(relative, "");
    WriteFileBytes(path, MakePhoto(width, height));
    return path;
}

}  // namespace zentavo::test
