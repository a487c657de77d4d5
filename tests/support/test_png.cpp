/*
 * Builds PNG files for tests with libpng, writing into an in-memory byte vector through a write
 * callback, and rewrites finished PNGs chunk by chunk. MakePng sets the header, an optional
 * palette, transparency and gamma, then packs the recipe's samples into rows at the stored bit
 * depth. The chunk editors keep the 8-byte signature, walk the chunks with EachChunk, copy them
 * through unchanged, and rebuild any chunk they add or alter with Chunk so that its length and CRC
 * match.
 */
#include "test_png.h"

#include <png.h>

#include <algorithm>
#include <stdexcept>

namespace zentavo::test {

namespace {

// libpng's write callback: the io pointer is the Bytes handed to png_set_write_fn, so each write
// appends to it.
void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
void Flush(png_structp) {}

// Samples per pixel for a PNG colour type; grey (0) and palette (3) both take one, the palette
// index being that sample.
int Channels(int colourType) {
    switch (colourType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

std::uint32_t Crc(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Bitwise CRC-32 with the reflected polynomial; 0u - (crc & 1) is all ones when the low
        // bit is set, so the polynomial is xored in only then.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void PutBig32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

std::uint32_t Big32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

Bytes Chunk(const std::string& type, const Bytes& data) {
    Bytes out;
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and data but not the length, hence the start 4 bytes in and the size
    // data.size() + 4.
    PutBig32(out, Crc(out.data() + 4, data.size() + 4));
    return out;
}

// Calls `visit(type, data start, data size, whole chunk start, whole chunk size)` for each chunk.
template <typename Visit>
void EachChunk(const Bytes& png, Visit visit) {
    // Starts past the 8-byte signature; each chunk needs 12 bytes of length, type and CRC besides
    // its data, and a tail shorter than that is skipped.
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::size_t length = Big32(png.data() + at);
        // A length reaching past the buffer throws instead of reading beyond it.
        if (at + 12 + length > png.size()) throw std::runtime_error("PNG chunk runs past the end");
        visit(std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8), at + 8,
              length, at, length + 12);
        at += length + 12;
    }
}

}  // namespace

Bytes MakePng(const PngRecipe& recipe) {
    Bytes out;
    // A recipe libpng refuses is a fault of the test: libpng's own error handler then aborts.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    {
        png_set_write_fn(png, &out, Append, Flush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(recipe.width), static_cast<png_uint_32>(recipe.height),
                     recipe.bitDepth, recipe.colourType,
                     recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (recipe.colourType == 3) {
            std::vector<png_color> colours;
            // Palette bytes are taken three at a time and an incomplete last triple is ignored: 7
            // bytes give 2 colours.
            for (std::size_t i = 0; i + 2 < recipe.palette.size(); i += 3)
                colours.push_back({recipe.palette[i], recipe.palette[i + 1], recipe.palette[i + 2]});
            png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
            if (!recipe.alphas.empty())
                png_set_tRNS(png, info, const_cast<png_bytep>(recipe.alphas.data()),
                             static_cast<int>(recipe.alphas.size()), nullptr);
        }
        if (recipe.gamma > 0) png_set_gAMA_fixed(png, info, recipe.gamma);
        png_write_info(png, info);
        // Rows packed as PNG stores them: big-endian 16-bit samples, low depths packed high bit first.
        const int channels = Channels(recipe.colourType);
        const std::size_t perRow = std::size_t(recipe.width) * channels;
        // Rounds the row up to whole bytes: width 5, grey, depth 2 is 10 bits, so 2 bytes.
        const std::size_t rowBytes = (perRow * recipe.bitDepth + 7) / 8;
        std::vector<Bytes> rows(recipe.height, Bytes(rowBytes, 0));
        for (int y = 0; y < recipe.height; ++y) {
            for (std::size_t i = 0; i < perRow; ++i) {
                // at() throws std::out_of_range when samples holds fewer than height * width *
                // channels values.
                const std::uint16_t v = recipe.samples.at(y * perRow + i);
                Bytes& row = rows[y];
                if (recipe.bitDepth == 16) {
                    row[2 * i] = static_cast<unsigned char>(v >> 8);
                    row[2 * i + 1] = static_cast<unsigned char>(v & 0xFF);
                } else if (recipe.bitDepth == 8) {
                    row[i] = static_cast<unsigned char>(v);
                } else {
                    const std::size_t bit = i * recipe.bitDepth;
                    // Packs high bit first: at depth 2, sample i = 1 starts at bit 2 and is
                    // shifted by 8 - 2 - 2 = 4, landing in bits 5..4 of byte 0.
                    row[bit / 8] |= static_cast<unsigned char>(v << (8 - recipe.bitDepth - bit % 8));
                }
            }
        }
        std::vector<png_bytep> pointers;
        for (Bytes& row : rows) pointers.push_back(row.data());
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
    }
    // Frees libpng's structures; out already holds every byte written.
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes WithoutChunk(const Bytes& png, const std::string& type) {
    Bytes out(png.begin(), png.begin() + 8);
    EachChunk(png, [&](const std::string& t, std::size_t, std::size_t, std::size_t start, std::size_t size) {
        if (t != type) out.insert(out.end(), png.begin() + static_cast<long>(start),
                                  png.begin() + static_cast<long>(start + size));
    });
    return out;
}

Bytes WithChunkAfterHeader(const Bytes& png, const std::string& type, const Bytes& data) {
    Bytes out(png.begin(), png.begin() + 8);
    EachChunk(png, [&](const std::string& t, std::size_t, std::size_t, std::size_t start, std::size_t size) {
        out.insert(out.end(), png.begin() + static_cast<long>(start), png.begin() + static_cast<long>(start + size));
        // The added chunk follows IHDR, which must stay the first chunk.
        if (t == "IHDR") {
            const Bytes chunk = Chunk(type, data);
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
    });
    return out;
}

Bytes WithHeaderSize(const Bytes& png, std::uint32_t width, std::uint32_t height) {
    Bytes out(png.begin(), png.begin() + 8);
    EachChunk(png, [&](const std::string& t, std::size_t data, std::size_t length, std::size_t start,
                       std::size_t size) {
        if (t != "IHDR") {
            out.insert(out.end(), png.begin() + static_cast<long>(start), png.begin() + static_cast<long>(start + size));
            return;
        }
        Bytes header(png.begin() + static_cast<long>(data), png.begin() + static_cast<long>(data + length));
        Bytes size8;
        PutBig32(size8, width);
        PutBig32(size8, height);
        // IHDR data opens with width then height as big-endian 32-bit values, so overwriting its
        // first 8 bytes keeps bit depth and the other fields; Chunk then recomputes the CRC.
        std::copy(size8.begin(), size8.end(), header.begin());
        const Bytes chunk = Chunk("IHDR", header);
        out.insert(out.end(), chunk.begin(), chunk.end());
    });
    return out;
}

}  // namespace zentavo::test
