// PNG files for the mark's tests, written with libpng, and small surgery on PNG chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentavo::test {

using Bytes = std::vector<unsigned char>;

struct PngRecipe {
    int width = 0;
    int height = 0;
    int colourType = 6;  // PNG's: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA
    int bitDepth = 8;    // 1, 2, 4, 8 or 16, as the colour type allows
    bool interlaced = false;
    // Samples as stored, width * channels a row (a palette index for colour type 3), each in
    // [0, 2^bitDepth).
    std::vector<std::uint16_t> samples;
    Bytes palette;  // RGB triples, for colour type 3
    Bytes alphas;   // tRNS entries of the palette, for colour type 3 (empty: none)
    // gAMA in units of 1/100000; 0 writes none.
    int gamma = 0;
};

// A recipe of that size and form, its samples still to be filled in.
inline PngRecipe PngOf(int width, int height, int colourType = 6, int bitDepth = 8) {
    PngRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.colourType = colourType;
    recipe.bitDepth = bitDepth;
    return recipe;
}

// Encodes the picture of `recipe`.
Bytes MakePng(const PngRecipe& recipe);

// The PNG `png` without any chunk of type `type` (e.g. "gAMA").
Bytes WithoutChunk(const Bytes& png, const std::string& type);

// The PNG `png` with a chunk of type `type` holding `data` right after IHDR (with its checksum).
Bytes WithChunkAfterHeader(const Bytes& png, const std::string& type, const Bytes& data);

// The PNG `png` with IHDR's width and height replaced (with its checksum made right).
Bytes WithHeaderSize(const Bytes& png, std::uint32_t width, std::uint32_t height);

}  // namespace zentavo::test
