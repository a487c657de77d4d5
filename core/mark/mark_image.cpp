#include <png.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>
#include <new>

#include "jpeg/jpeg_reader.h"
#include "mark/mark.h"

namespace zentavo {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

Status TooManyPixels(std::uint64_t width, std::uint64_t height) {
    return Status::Fail(Failure::TooLarge, std::to_string(width) + "×" + std::to_string(height) +
                                               " pixels, a mark may have " + std::to_string(kMaxMarkPixels));
}

// Linear light (0..1) to the nearest 8-bit sRGB code, with libpng's own sRGB curve (the power
// 2.2, by which it made the linear values): the 255 linear values halfway between neighbouring
// codes, searched.
std::uint8_t LinearToSrgb8(double linear) {
    static const std::vector<double> kBounds = [] {
        std::vector<double> bounds(255);
        for (int k = 0; k < 255; ++k) {
            const double encoded = (k + 0.5) / 255;
            bounds[std::size_t(k)] = std::pow(encoded, 2.2);
        }
        return bounds;
    }();
    return std::uint8_t(std::upper_bound(kBounds.begin(), kBounds.end(), linear) - kBounds.begin());
}

// libpng's simplified reader: it reads every PNG form (palette and tRNS expanded, grey widened,
// the file's gamma applied, interlacing undone) and catches its own errors, so no longjmp ever
// crosses our frames. 8-bit files are read as 8-bit straight RGBA. 16-bit files are read as
// libpng's 16-bit linear premultiplied RGBA and brought to 8-bit sRGB here: libpng's own
// 16-to-8-bit path mixes up the rows of interlaced files (1.6.39 and later).
Status DecodePng(const unsigned char* data, std::size_t size, MarkImage* out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        Status status = Status::Fail(Failure::Corrupt, std::string("PNG: ") + image.message);
        png_image_free(&image);
        return status;
    }
    if (image.width == 0 || image.height == 0 ||
        std::uint64_t(image.width) * image.height > kMaxMarkPixels) {
        png_image_free(&image);
        return TooManyPixels(image.width, image.height);
    }
    const bool sixteenBits = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    image.format = sixteenBits ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
    // A 16-bit file that states no gamma is sRGB like an 8-bit one (libpng would take it as linear).
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    MarkImage decoded;
    decoded.width = int(image.width);
    decoded.height = int(image.height);
    std::vector<png_uint_16> wide;
    try {
        decoded.rgba.resize(std::size_t(image.width) * image.height * 4);
        if (sixteenBits) wide.resize(decoded.rgba.size());
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return Status::Fail(Failure::TooLarge, "out of memory");
    }
    void* buffer = sixteenBits ? static_cast<void*>(wide.data()) : static_cast<void*>(decoded.rgba.data());
    if (!png_image_finish_read(&image, nullptr, buffer, 0, nullptr)) {
        Status status = Status::Fail(Failure::Corrupt, std::string("PNG: ") + image.message);
        png_image_free(&image);
        return status;
    }
    png_image_free(&image);
    for (std::size_t i = 0; i < wide.size(); i += 4) {
        const unsigned alpha = wide[i + 3];
        decoded.rgba[i + 3] = std::uint8_t((alpha * 255 + 32767) / 65535);
        for (std::size_t c = 0; c < 3; ++c) {
            decoded.rgba[i + c] = alpha == 0 ? 0 : LinearToSrgb8(double(wide[i + c]) / alpha);
        }
    }
    *out = std::move(decoded);
    return Status::Ok();
}

// A JPEG mark is opaque: its pixels at full size, upright, as RGBA.
Status DecodeJpegMark(const unsigned char* data, std::size_t size, MarkImage* out) {
    ReducedPhoto photo;
    // No maximum side below JPEG's own limit: the picture is decoded at its full size.
    Status status = DecodeReduced(data, size, 65535, &photo, true);
    if (!status.ok()) return status;
    const Picture& p = photo.pictures[0];
    if (std::uint64_t(p.width) * p.height > kMaxMarkPixels) {
        return TooManyPixels(p.width, p.height);
    }
    MarkImage decoded;
    decoded.width = p.width;
    decoded.height = p.height;
    decoded.rgba.resize(std::size_t(p.width) * p.height * 4);
    std::uint8_t* o = decoded.rgba.data();
    for (int y = 0; y < p.height; ++y) {
        const std::uint8_t* s = p.row(y);
        for (int x = 0; x < p.width; ++x, o += 4) {
            if (p.components == 1) {
                o[0] = o[1] = o[2] = s[x];
            } else if (p.components == 3) {
                std::memcpy(o, s + 3 * x, 3);
            } else {
                // CMYK as Adobe stores it (inverted): each of R, G, B is its ink's complement times K's.
                const std::uint8_t* c = s + 4 * x;
                for (int i = 0; i < 3; ++i) o[i] = std::uint8_t((c[i] * c[3] + 127) / 255);
            }
            o[3] = 255;
        }
    }
    *out = std::move(decoded);
    return Status::Ok();
}

}  // namespace

Status DecodeMarkImage(const unsigned char* data, std::size_t size, MarkImage* out) {
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
        return DecodePng(data, size, out);
    }
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJpegMark(data, size, out);
    return Status::Fail(Failure::NotPicture);
}

}  // namespace zentavo
