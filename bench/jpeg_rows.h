// Reading JPEG files row by row for the benchmark tools (libjpeg, full size, RGB or grey).
#pragma once

#include <functional>
#include <string>

namespace zentavo::bench {

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;  // as stored: 1 grey, 3 colour, 4 CMYK/YCCK
};

// Reads only the header of the JPEG at `path`. On failure returns false and sets `error`.
bool ReadJpegHeader(const std::string& path, JpegHeader* header, std::string* error);

// Called once per decoded row, top to bottom: `y`, and `width` pixels of `channels` samples
// (3 = RGB for colour sources, 1 = grey for greyscale sources).
using RowSink = std::function<void(int y, const unsigned char* row, int width, int channels)>;

// Decodes the JPEG at `path` at full size and hands every row to `sink`. Four-component
// sources are refused. On any libjpeg error returns false and sets `error`.
bool DecodeJpegRows(const std::string& path, const RowSink& sink, std::string* error);

}  // namespace zentavo::bench
