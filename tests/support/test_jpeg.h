// Synthetic JPEGs for tests, made with libjpeg so no binary fixtures are checked in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zentavo::test {

class TempDir;

using Bytes = std::vector<unsigned char>;

// A marker written right after the JFIF header, e.g. APP1 (0xE1) with EXIF bytes.
struct ExtraMarker {
    int code = 0;  // 0xE0..0xEF for APPn, 0xFE for COM
    Bytes payload;
};

// One scan of a progressive file: a single component (or every component when component < 0),
// spectral band Ss..Se and successive-approximation bits Ah, Al.
struct ScanStep {
    int component = -1;
    int Ss = 0, Se = 0, Ah = 0, Al = 0;
};

struct JpegRecipe {
    int width = 64;
    int height = 48;
    int components = 3;  // 1 grey, 3 colour (stored as YCbCr), 4 CMYK (stored as YCCK, Adobe marker)
    int quality = 95;
    bool progressive = false;
    int restartRows = 0;          // restart interval in MCU rows; 0 = none
    int hSamp = 2, vSamp = 2;     // luma sampling factors for colour (2,2 = 4:2:0; 1,1 = 4:4:4)
    // Sample value of component c at (x, y); the default draws smooth gradients.
    std::function<std::uint8_t(int x, int y, int c)> pixel;
    Bytes icc;                    // ICC profile to embed (APP2), empty for none
    std::vector<ExtraMarker> markers;
    std::vector<ScanStep> scans;  // a progressive scan script; empty for libjpeg's own
};

// Encodes the picture described by `recipe`.
Bytes MakeJpeg(const JpegRecipe& recipe);

// A JPEG of the recipe's default picture (smooth gradients) at width x height.
Bytes MakePhoto(int width, int height);

// Writes a JPEG of the recipe's default picture (smooth gradients) at width x height to
// `relative` below `dir`, making missing folders; returns its full path.
std::string WritePhoto(const TempDir& dir, const std::string& relative, int width, int height);

// A minimal EXIF APP1 payload ("Exif\0\0" + TIFF) carrying the given orientation (1..8); with
// `withGps` it also carries a GPS IFD with a latitude, so tests can see that it is dropped. The
// TIFF data is little-endian ("II"), or big-endian ("MM") with `bigEndian`, as many cameras write.
Bytes MakeExif(int orientation, bool withGps = false, bool bigEndian = false);

// One TIFF field of a test EXIF block. Types 1, 2 and 7 hold `value` as given; type 3 (SHORT)
// holds one number, the first two bytes of `value` read big-endian, written in the block's order.
struct ExifEntry {
    unsigned tag = 0;
    unsigned type = 2;
    Bytes value;
};

// An ASCII field: `text` and its NUL.
ExifEntry ExifText(unsigned tag, const std::string& text);

struct ExifRecipe {
    bool bigEndian = false;
    std::vector<ExifEntry> ifd0;  // in this order
    std::vector<ExifEntry> exif;  // an Exif sub-IFD (pointer 0x8769) when not empty
    std::vector<ExifEntry> gps;   // a GPS IFD (pointer 0x8825) when not empty
    std::vector<ExifEntry> interop;  // an Interop IFD (pointer 0xA005 in the Exif IFD) when not empty
    Bytes thumbnail;              // a JPEG thumbnail in IFD1 when not empty
};

// An EXIF APP1 payload ("Exif\0\0" + TIFF) as cameras write them: IFD0, its sub-IFDs, IFD1.
Bytes MakeExifBlock(const ExifRecipe& recipe);

// A mid-grey colour JPEG (YCbCr 4:2:0) of any size, written directly rather than encoded: every
// block holds only a zero DC difference and an end of block, each a one-bit Huffman code, so a
// 25000 x 21000 picture is 3 MB of zero bytes and made at once. Baseline, or progressive (a DC
// scan, then one AC scan per component).
Bytes MakeFlatJpeg(int width, int height, bool progressive);

// One IPTC-IIM dataset.
struct IptcEntry {
    int record = 2;
    int number = 0;
    std::string value;
};

// An APP13 payload: "Photoshop 3.0\0", a resolution resource, a thumbnail resource holding
// `thumbnail` when not empty, then the IPTC resource 0x0404 with `datasets`.
Bytes MakeIptcBlock(const std::vector<IptcEntry>& datasets, const std::string& thumbnail = {});

// An XMP APP1 payload: the namespace and `packet`.
Bytes MakeXmpBlock(const std::string& packet);

// A decoded picture: rows of width * components samples.
struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    int colorSpace = 0;   // libjpeg's jpeg_color_space of the file
    bool adobeMarker = false;
    int hSamp = 1, vSamp = 1;  // sampling factors of the first component (2, 2 with 4:2:0 colour)
    Bytes pixels;
    Bytes icc;            // ICC profile found in the file
    std::vector<ExtraMarker> markers;  // every APPn and COM marker, in file order
    std::uint8_t at(int x, int y, int c) const { return pixels[(std::size_t(y) * width + x) * components + c]; }
};

// Decodes JPEG bytes at full size with libjpeg's defaults (colour as RGB, grey as grey, four
// components as stored). Returns false on any libjpeg error.
bool DecodeJpeg(const Bytes& jpeg, Decoded* out);

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

}  // namespace zentavo::test
