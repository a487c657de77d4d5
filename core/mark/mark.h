// The studio's mark: a logo stamped onto each copy after its reduction, so that proofs sent to
// customers for choosing cannot pass for the finished photographs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture.h"
#include "platform/status.h"

namespace zentavo {

// Where the mark goes: one of nine places (a margin of kMarkMarginPercent of the copy's shorter
// side from the edges it touches), or repeated across the whole picture at an angle.
enum class MarkPlace { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight, Tile };

constexpr MarkPlace kAllMarkPlaces[] = {MarkPlace::TopLeft,    MarkPlace::Top,    MarkPlace::TopRight,
                                        MarkPlace::Left,       MarkPlace::Centre, MarkPlace::Right,
                                        MarkPlace::BottomLeft, MarkPlace::Bottom, MarkPlace::BottomRight,
                                        MarkPlace::Tile};

constexpr int kMarkMarginPercent = 3;
constexpr int kMinMarkSize = 1;
constexpr int kMaxMarkSize = 100;
constexpr int kDefaultMarkSize = 25;
constexpr int kMinMarkOpacity = 0;
constexpr int kMaxMarkOpacity = 100;
constexpr int kDefaultMarkOpacity = 50;
// Tiled marks are turned by this angle (counter-clockwise, rising to the right).
constexpr int kMarkTileDegrees = 30;
// Mark images above this many pixels are refused (a logo is far smaller; 4 bytes each decoded).
constexpr std::uint64_t kMaxMarkPixels = 40000000;
// Mark files above this many bytes are refused before they are read.
constexpr std::uint64_t kMaxMarkFileBytes = 256ull << 20;

// The name of a place on the command line and in kept settings: "top-left", "top", "top-right",
// "left", "centre", "right", "bottom-left", "bottom", "bottom-right", "tile".
const char* MarkPlaceName(MarkPlace place);

// The place named `name` (one of MarkPlaceName's, ASCII letter case ignored; "center" is
// "centre"). False for anything else, `*place` untouched.
bool ParseMarkPlace(std::string_view name, MarkPlace* place);

// A whole number in [min, max] written in ASCII digits (surrounding spaces allowed, a trailing
// "%" too): "25", " 25 % ". False for anything else ("", "-1", "2.5", "101" with max 100).
bool ParseMarkPercent(std::string_view text, int min, int max, int* value);

// What the user chose for the mark. An empty `file` means no mark.
struct MarkSettings {
    std::string file;  // path of the mark image, UTF-8 (as every path of the core)
    MarkPlace place = MarkPlace::BottomRight;
    int sizePercent = kDefaultMarkSize;        // the mark's longer side, % of the copy's shorter side
    int opacityPercent = kDefaultMarkOpacity;  // multiplies the mark's own alpha
};

// Whether the percentages of `settings` are in range (the file is not looked at).
bool MarkValuesInRange(const MarkSettings& settings);

// A decoded mark: straight (not premultiplied) RGBA, 8 bits a sample, rows without padding.
struct MarkImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes a mark file's bytes: a PNG of any form (palette with or without tRNS, grey, grey with
// alpha, RGB, RGBA, 1 to 16 bits, interlaced; gamma as the file states it) or a JPEG (grey, RGB
// or CMYK; opaque; turned as its EXIF orientation says). Fails with NotPicture (neither), Corrupt
// (damaged or truncated, with the decoder's message), TooLarge (more than kMaxMarkPixels), or as
// DecodeReduced fails for a JPEG (TwelveBit, UnsupportedColour). `out` is untouched on failure.
Status DecodeMarkImage(const unsigned char* data, std::size_t size, MarkImage* out);

// Size of the mark on a copy of width × height: its longer side is sizePercent of the copy's
// shorter side (rounded, at least 1), its other side keeps the mark's proportions (at least 1).
void MarkSizeFor(int markWidth, int markHeight, int sizePercent, int copyWidth, int copyHeight, int* width,
                 int* height);

// The mark of one run: the decoded image, the settings and the digest of the file's bytes, and
// the mark scaled for each size of copy it met (made once per size and shared; the forms kept
// together stay under kMarkCacheBytes, the least recently used going first beyond it).
// Thread-safe: many workers stamp copies with one Mark at once.
class Mark {
public:
    static constexpr std::size_t kMarkCacheBytes = 64u << 20;

    // `digest`: 64 hex digits of the SHA-256 of the mark file's bytes (any text for a preview).
    Mark(std::shared_ptr<const MarkImage> image, MarkSettings settings, std::string digest);
    ~Mark();
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

    const MarkSettings& settings() const { return settings_; }
    const std::string& digest() const { return digest_; }
    const MarkImage& image() const { return *image_; }

    // What a copy's record adds for this mark: place, size, opacity and the file's digest (not
    // its path: the same logo moved elsewhere marks the same copies).
    std::string RecordText() const;

    // Stamps the mark onto `picture` (grey, RGB, or CMYK stored inverted as Adobe writes it) at
    // the picture's own size: out = copy × (1 − a) + mark colour × a, where a is the mark's alpha
    // times the opacity, each copy sample rounded to the nearest. A grey copy takes the mark's
    // luma. Parts of the mark that fall outside the picture are cut off.
    void StampOnto(Picture& picture) const;

    // The scaled form for a copy of width × height, as StampOnto uses it: premultiplied colour
    // and alpha (opacity applied) as floats, 4 a pixel. For tests and the benchmark.
    struct Scaled {
        int width = 0;
        int height = 0;
        std::vector<float> pixels;  // r·a, g·a, b·a (0..255) and a (0..1), a pixel after another
    };
    std::shared_ptr<const Scaled> ScaledFor(int copyWidth, int copyHeight) const;

    // How many scaled forms were made so far (each distinct copy size once, while cached).
    std::size_t ScaledFormsMade() const;

private:
    std::shared_ptr<const MarkImage> image_;
    MarkSettings settings_;
    std::string digest_;
    mutable std::mutex mutex_;
    mutable std::list<std::pair<std::uint64_t, std::shared_ptr<const Scaled>>> cache_;  // most recent first
    mutable std::size_t cacheBytes_ = 0;
    mutable std::size_t made_ = 0;
};

// A neutral sample picture (width × height RGB, soft grey tones) with `mark` stamped on it as
// it would be on a copy of that size: the windows' live preview. Without a mark, the sample alone.
Picture MarkPreview(const Mark* mark, int width, int height);

}  // namespace zentavo
