// How much memory one decode takes, worked out from the JPEG header.
#pragma once

#include <cstdint>
#include <vector>

#include "scale/size_rule.h"

struct jpeg_decompress_struct;

namespace zentavo {

// What the header of a JPEG says about the memory its reduced decode needs.
struct DecodeShape {
    int width = 0;   // stored size of the frame
    int height = 0;
    int components = 0;                  // in the file, 1..4
    int hSamp[4] = {1, 1, 1, 1};         // sampling factors of each component
    int vSamp[4] = {1, 1, 1, 1};
    // Progressive, or a sequential file whose first scan lacks some components: libjpeg then
    // holds the coefficients of the whole picture until the last scan is read.
    bool multiScan = false;
    int dctScale = 8;                    // the picture is decoded at dctScale/8 (1, 2, 4 or 8)
    int outComponents = 3;               // samples per decoded pixel: 1 grey, 3 RGB, 4 CMYK
    int targetWidth = 0;                 // the reduced copy (the largest, when several)
    int targetHeight = 0;
    int otherSizes = 0;                  // further copies averaged from the same decoded rows
    std::uint64_t otherPixels = 0;       // their pixels together
};

struct DecodeFootprint {
    std::uint64_t coefficients = 0;  // libjpeg's whole-picture coefficient arrays (0 when streaming)
    std::uint64_t total = 0;         // everything one photo holds at its peak, coefficients included
};

// The memory one photo takes at its peak, from decode to the encoded copy: libjpeg's buffers
// (the whole-picture coefficients of a multi-scan file, else a few rows of blocks and samples at
// the decoded size), our row buffers and averaging sums, the reduced picture and its encoding.
// Pure; components outside 1..4 or sampling factors outside 1..4 give a zero footprint.
DecodeFootprint EstimateDecodeMemory(const DecodeShape& shape);

// The shape of a decode whose header has been read (jpeg_read_header) and whose scale is set,
// making the copies `targets` (at least one) from the same decoded rows.
DecodeShape ShapeOfDecode(const jpeg_decompress_struct& cinfo, int outComponents,
                          const std::vector<PixelSize>& targets);

}  // namespace zentavo
