// Feeds arbitrary bytes through the whole conversion (decode, reduce, encode) and checks what
// comes back: a failure leaves no output; a success is a decodable JPEG that fits the maximum side.
// The same bytes go to the EXIF, IPTC and XMP readers as a segment's payload (a JPEG fails the
// conversion at once when it is not one): what they keep must be written within one segment and
// read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "batch/convert.h"
#include "metadata/exif_rights.h"
#include "metadata/iptc_rights.h"
#include "support/test_jpeg.h"
#include "metadata/xmp_rights.h"

namespace {

// Maximum sides worth mixing: 1 (every picture becomes a line or a dot), odd small sides (uneven
// area weights), common settings, and one no fuzzed picture reaches (the exact-copy path). That
// one stays moderate: at an unchanged size the copy is held whole, and a forged header may make
// the conversion ask for up to 1 GiB (the limit without a memory budget), which is not a finding.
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

// Every reader's items survive being written and read again.
template <typename Rights, typename Write>
void CheckRoundTrip(const Rights& read, Write write, Rights (*reread)(const std::uint8_t*, std::size_t),
                    const char* what) {
    const std::vector<std::uint8_t> payload = write(read);
    if (payload.size() > 65533) return;  // a copy leaves out what no segment holds
    if (read.empty() != payload.empty()) Fail(what);
    if (!payload.empty() && !(reread(payload.data(), payload.size()) == read)) Fail(what);
}

void CheckReaders(const std::uint8_t* data, std::size_t size) {
    CheckRoundTrip(zentavo::ReadExifRights(data, size),
                   [](const zentavo::ExifRights& r) { return zentavo::WriteExifRights(r, 640, 480); },
                   zentavo::ReadExifRights,
                   "EXIF items do not survive a round trip");
    // What a damaged block held is written whole: the copy's block reads back undamaged.
    zentavo::IptcRights iptc = zentavo::ReadIptcRights(data, size);
    iptc.damaged = false;
    CheckRoundTrip(iptc, zentavo::WriteIptcRights, zentavo::ReadIptcRights, "IPTC items do not survive a round trip");
    // Large packets may lose properties that no longer fit; the rest must come back as written.
    const zentavo::XmpRights xmp = zentavo::ReadXmpRights(data, size);
    const std::vector<std::uint8_t> packet = zentavo::WriteXmpRights(xmp);
    if (packet.size() > 65533 || xmp.empty() != packet.empty()) Fail("XMP packet does not fit");
    if (!packet.empty()) {
        const zentavo::XmpRights again = zentavo::ReadXmpRights(packet.data(), packet.size());
        if (again.empty() || zentavo::WriteXmpRights(again) != packet) Fail("XMP items do not survive a round trip");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckReaders(data, size);
    const int maxSide = MaxSideFor(data, size);
    std::vector<unsigned char> out = {0xAA};  // must be emptied on failure
    zentavo::ConvertOptions options;
    // Half the inputs also get a studio notice, steered like the maximum side.
    if (size > 1 && data[size - 2] & 1) options.copy.copyright = "\u00A9 2026 \u5F71\u697C <A&B>";
    const zentavo::Status status = zentavo::ConvertJpegBytes(data, size, maxSide, options, &out);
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
