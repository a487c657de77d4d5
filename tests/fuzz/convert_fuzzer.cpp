// Feeds arbitrary bytes through the whole conversion (decode, reduce, encode) and checks what
// comes back: a failure leaves no output; a success is a decodable JPEG that fits the maximum side.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "convert.h"
#include "test_jpeg.h"

namespace {

// Maximum sides worth mixing: 1 (every picture becomes a line or a dot), odd small sides (uneven
// area weights), common settings, and one no fuzzed picture reaches (the exact-copy path). That
// one stays moderate: at an unchanged size the copy is held whole, so a forged 500-megapixel
// header would make the conversion ask for up to 2 GB, which is the documented ceiling and not a
// finding.
constexpr int kMaxSides[] = {1, 2, 3, 7, 16, 33, 100, 800, 1000, 4096};

// Picks the maximum side from the input itself, so the fuzzer can steer it without the bytes being
// taken away from the JPEG: the last byte (the end marker in a whole file) mixed with the length.
int MaxSideFor(const std::uint8_t* data, std::size_t size) {
    const std::size_t mix = size + (size ? data[size - 1] : 0);
    return kMaxSides[mix % (sizeof kMaxSides / sizeof kMaxSides[0])];
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "convert_fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int maxSide = MaxSideFor(data, size);
    std::vector<unsigned char> out = {0xAA};  // must be emptied on failure
    const zentavo::Status status = zentavo::ConvertJpegBytes(data, size, maxSide, {}, &out);
    if (!status.ok()) {
        if (!out.empty()) Fail("failure left bytes in the output");
        if (status.Reason().empty()) Fail("failure without a reason");
        return 0;
    }
    zentavo::test::Decoded copy;
    if (!zentavo::test::DecodeJpeg(out, &copy)) Fail("the copy does not decode");
    if (copy.width < 1 || copy.height < 1 || copy.width > maxSide || copy.height > maxSide)
        Fail("the copy does not fit the maximum side");
    if (copy.components != 1 && copy.components != 3 && copy.components != 4)
        Fail("the copy has an unexpected number of components");
    return 0;
}
