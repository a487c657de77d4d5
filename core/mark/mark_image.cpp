#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "jpeg/jpeg_reader.h"
#include "mark/mark.h"

namespace zentavo {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// libpng's simplified reader: it reads every PNG form into 8-bit straight RGBA (palette and tRNS
// expanded, grey widened, 16 bits scaled down after the file's gamma is applied, interlacing
// undone) and catches its own errors, so no longjmp ever crosses our frames.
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
        return Status::Fail(Failure::TooLarge, std::to_string(image.width) + "×" + std::to_string(image.height) +
                                                   " pixels, a mark may have " + std::to_string(kMaxMarkPixels));
    }
    image.format = PNG_FORMAT_RGBA;
    // A 16-bit file that states no gamma is sRGB like an 8-bit one (libpng would take it as linear).
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    MarkImage decoded;
    decoded.width = int(image.width);
    decoded.height = int(image.height);
    try {
        decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return Status::Fail(Failure::TooLarge, "out of memory");
    }
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
        Status status = Status::Fail(Failure::Corrupt, std::string("PNG: ") + image.message);
        png_image_free(&image);
        return status;
    }
    png_image_free(&image);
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
        return Status::Fail(Failure::TooLarge, std::to_string(p.width) + "×" + std::to_string(p.height) +
                                                   " pixels, a mark may have " + std::to_string(kMaxMarkPixels));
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
