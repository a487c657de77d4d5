#include "mark/mark.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zentavo {

namespace {

// cos and sin of kMarkTileDegrees, written out so that every platform's tiling is the same to the
// last bit (libm's sin and cos may differ in the last place).
constexpr double kTileCos = 0.86602540378443864676;
constexpr double kTileSin = 0.5;
static_assert(kMarkTileDegrees == 30, "kTileCos and kTileSin are those of 30 degrees");

struct PlaceName {
    MarkPlace place;
    const char* name;
};
constexpr PlaceName kPlaceNames[] = {
    {MarkPlace::TopLeft, "top-left"},       {MarkPlace::Top, "top"},
    {MarkPlace::TopRight, "top-right"},     {MarkPlace::Left, "left"},
    {MarkPlace::Centre, "centre"},          {MarkPlace::Right, "right"},
    {MarkPlace::BottomLeft, "bottom-left"}, {MarkPlace::Bottom, "bottom"},
    {MarkPlace::BottomRight, "bottom-right"}, {MarkPlace::Tile, "tile"},
};

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Which source pixels make one pixel of a scaled axis, and their weights (summing to 1).
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

// Reducing, each target pixel is the average of the source span it covers (partial pixels by
// their share); enlarging, it is interpolated linearly between the two nearest source pixels.
std::vector<Taps> AxisTaps(int source, int target) {
    std::vector<Taps> taps(static_cast<std::size_t>(target));
    const double step = double(source) / target;
    for (int j = 0; j < target; ++j) {
        Taps& t = taps[std::size_t(j)];
        if (target < source) {
            const double lo = j * step, hi = (j + 1) * step;
            t.first = int(std::floor(lo));
            const int last = std::min(source - 1, int(std::ceil(hi)) - 1);
            for (int i = t.first; i <= last; ++i) {
                const double part = std::min(hi, double(i + 1)) - std::max(lo, double(i));
                t.weights.push_back(float(part / step));
            }
        } else if (target > source) {
            const double p = std::clamp((j + 0.5) * step - 0.5, 0.0, double(source - 1));
            t.first = std::min(int(std::floor(p)), source - 1);
            const double f = p - t.first;
            if (t.first == source - 1 || f == 0) {
                t.weights = {1.0f};
            } else {
                t.weights = {float(1 - f), float(f)};
            }
        } else {
            t.first = j;
            t.weights = {1.0f};
        }
    }
    return taps;
}

// The mark at width × height, premultiplied (so transparent pixels lend no colour to their
// neighbours: no dark fringes), then faded by the opacity.
Mark::Scaled ScaleMark(const MarkImage& image, int width, int height, float opacity) {
    Mark::Scaled out;
    out.width = width;
    out.height = height;
    out.pixels.assign(std::size_t(width) * height * 4, 0.0f);
    const std::vector<Taps> rows = AxisTaps(image.height, height);
    const std::vector<Taps> columns = AxisTaps(image.width, width);
    std::vector<float> line(std::size_t(image.width) * 4);
    for (int y = 0; y < height; ++y) {
        // Vertical first: one premultiplied source-wide line for this target row.
        std::fill(line.begin(), line.end(), 0.0f);
        const Taps& r = rows[std::size_t(y)];
        for (std::size_t k = 0; k < r.weights.size(); ++k) {
            const std::uint8_t* s = image.rgba.data() + std::size_t(r.first + int(k)) * image.width * 4;
            const float w = r.weights[k];
            for (int x = 0; x < image.width; ++x) {
                const float a = s[4 * x + 3] * (1.0f / 255.0f);
                float* l = &line[std::size_t(x) * 4];
                l[0] += w * (s[4 * x] * a);
                l[1] += w * (s[4 * x + 1] * a);
                l[2] += w * (s[4 * x + 2] * a);
                l[3] += w * a;
            }
        }
        float* o = out.pixels.data() + std::size_t(y) * width * 4;
        for (int x = 0; x < width; ++x, o += 4) {
            const Taps& c = columns[std::size_t(x)];
            float sum[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                const float* l = &line[std::size_t(c.first + int(k)) * 4];
                for (int i = 0; i < 4; ++i) sum[i] += c.weights[k] * l[i];
            }
            for (int i = 0; i < 4; ++i) o[i] = sum[i] * opacity;
        }
    }
    return out;
}

std::uint8_t Blend(std::uint8_t copy, float alpha, float colour) {
    const float v = copy * (1.0f - alpha) + colour + 0.5f;
    return std::uint8_t(std::clamp(v, 0.0f, 255.0f));
}

// One premultiplied mark pixel `m` (r·a, g·a, b·a, a) onto the copy pixel `p` of `components`.
void BlendPixel(std::uint8_t* p, int components, const float* m) {
    const float a = m[3];
    if (a <= 0.0f) return;
    switch (components) {
        case 1:
            // A grey copy takes the mark's luma (JPEG's weights).
            p[0] = Blend(p[0], a, 0.299f * m[0] + 0.587f * m[1] + 0.114f * m[2]);
            break;
        case 3:
            for (int i = 0; i < 3; ++i) p[i] = Blend(p[i], a, m[i]);
            break;
        case 4:
            // Inverted CMYK: the stored ink channels read like R, G and B with K at 255 (no black ink).
            for (int i = 0; i < 3; ++i) p[i] = Blend(p[i], a, m[i]);
            p[3] = Blend(p[3], a, 255.0f * a);
            break;
        default:
            break;
    }
}

// Where a mark of `size` goes along an axis of `extent` with `margin`: 0 start, 1 middle, 2 end.
int Offset(int where, int extent, int size, int margin) {
    if (where == 0) return margin;
    if (where == 1) return (extent - size) / 2;
    return extent - margin - size;
}

void StampAt(Picture& picture, const Mark::Scaled& mark, MarkPlace place) {
    const int index = int(place);  // TopLeft .. BottomRight: three rows of three
    const int margin = (std::min(picture.width, picture.height) * kMarkMarginPercent + 50) / 100;
    const int left = Offset(index % 3, picture.width, mark.width, margin);
    const int top = Offset(index / 3, picture.height, mark.height, margin);
    const int x0 = std::max(0, left), x1 = std::min(picture.width, left + mark.width);
    const int y0 = std::max(0, top), y1 = std::min(picture.height, top + mark.height);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* p = picture.row(y) + std::size_t(x0) * picture.components;
        const float* m = mark.pixels.data() + (std::size_t(y - top) * mark.width + (x0 - left)) * 4;
        for (int x = x0; x < x1; ++x, p += picture.components, m += 4) BlendPixel(p, picture.components, m);
    }
}

// floor() for the bounded values of the tiling, without a call into the C library.
inline long FloorToLong(double value) {
    const long truncated = long(value);
    return truncated - (value < double(truncated) ? 1 : 0);
}

// The mark repeated over the whole picture, turned by kMarkTileDegrees about the picture's
// centre, one mark there, rows of marks half a step apart; each pixel samples the turned
// pattern bilinearly, with transparency around each mark, so its edges stay smooth.
void StampTiled(Picture& picture, const Mark::Scaled& mark) {
    const int w = mark.width, h = mark.height;
    // The gap between marks is half the mark's longer side and at least 4 pixels, so the
    // stretches of a row visited below never overlap.
    const double gap = std::max(4.0, std::max(w, h) / 2.0);
    const double stepX = w + gap, stepY = h + gap;
    const double perStepX = 1 / stepX, perStepY = 1 / stepY;
    const double cx = picture.width / 2.0, cy = picture.height / 2.0;
    const int components = picture.components;
    // A sample outside the mark is transparent; only pixels at its border need the check.
    static const float kClear[4] = {0, 0, 0, 0};
    const auto at = [&](int x, int y) -> const float* {
        if (x < 0 || y < 0 || x >= w || y >= h) return kClear;
        return mark.pixels.data() + (std::size_t(y) * w + std::size_t(x)) * 4;
    };
    const long last = picture.width - 1;
    for (int y = 0; y < picture.height; ++y) {
        std::uint8_t* row = picture.row(y);
        const double dy = y + 0.5 - cy;
        // The turned coordinates at x = 0: u along the rows of marks, v across them.
        const double u0 = (0.5 - cx) * kTileCos - dy * kTileSin;
        const double v0 = (0.5 - cx) * kTileSin + dy * kTileCos;
        // For each row of marks the stretch of x where v lies within it, and there for each mark
        // the stretch where u does, each widened by a pixel against rounding.
        const long bandFirst = FloorToLong(v0 * perStepY + 0.5);
        const long bandLast = FloorToLong((v0 + double(last) * kTileSin) * perStepY + 0.5);
        for (long band = bandFirst; band <= bandLast; ++band) {
            const double centreV = double(band) * stepY;
            const long xa = std::max(0L, FloorToLong((centreV - h / 2.0 - 0.5 - v0) / kTileSin) - 1);
            const long xb = std::min(last, FloorToLong((centreV + h / 2.0 + 0.5 - v0) / kTileSin) + 1);
            if (xa > xb) continue;
            const double bandU0 = u0 - ((band & 1) != 0 ? stepX / 2 : 0.0);
            const long columnFirst = FloorToLong((bandU0 + double(xa) * kTileCos) * perStepX + 0.5);
            const long columnLast = FloorToLong((bandU0 + double(xb) * kTileCos) * perStepX + 0.5);
            for (long column = columnFirst; column <= columnLast; ++column) {
                const double centreU = double(column) * stepX;
                const long ua = std::max(xa, FloorToLong((centreU - w / 2.0 - 0.5 - bandU0) / kTileCos) - 1);
                const long ub = std::min(xb, FloorToLong((centreU + w / 2.0 + 0.5 - bandU0) / kTileCos) + 1);
                // The mark's own pixel coordinates (centres at whole numbers) at x = 0.
                const double mx0 = bandU0 - centreU + w / 2.0 - 0.5;
                const double my0 = v0 - centreV + h / 2.0 - 0.5;
                for (long x = ua; x <= ub; ++x) {
                    const double mx = mx0 + double(x) * kTileCos, my = my0 + double(x) * kTileSin;
                    if (mx <= -1 || my <= -1 || mx >= w || my >= h) continue;
                    // Above -1, so truncation after adding 1 is the floor.
                    const int ix = int(mx + 1) - 1, iy = int(my + 1) - 1;
                    const float fx = float(mx - ix), fy = float(my - iy);
                    const float *a, *b, *c, *d;
                    if (ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h) {
                        a = mark.pixels.data() + (std::size_t(iy) * w + std::size_t(ix)) * 4;
                        b = a + 4;
                        c = a + std::size_t(w) * 4;
                        d = c + 4;
                    } else {
                        a = at(ix, iy);
                        b = at(ix + 1, iy);
                        c = at(ix, iy + 1);
                        d = at(ix + 1, iy + 1);
                    }
                    if (a[3] <= 0 && b[3] <= 0 && c[3] <= 0 && d[3] <= 0) continue;
                    float m[4];
                    for (int i = 0; i < 4; ++i) {
                        const float top = a[i] + (b[i] - a[i]) * fx;
                        const float bottom = c[i] + (d[i] - c[i]) * fx;
                        m[i] = top + (bottom - top) * fy;
                    }
                    BlendPixel(row + std::size_t(x) * components, components, m);
                }
            }
        }
    }
}

}  // namespace

const char* MarkPlaceName(MarkPlace place) {
    for (const PlaceName& p : kPlaceNames) {
        if (p.place == place) return p.name;
    }
    return "bottom-right";
}

bool ParseMarkPlace(std::string_view name, MarkPlace* place) {
    if (EqualsIgnoringAsciiCase(name, "center")) name = "centre";
    for (const PlaceName& p : kPlaceNames) {
        if (EqualsIgnoringAsciiCase(name, p.name)) {
            *place = p.place;
            return true;
        }
    }
    return false;
}

bool ParseMarkPercent(std::string_view text, int min, int max, int* value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!text.empty() && text.back() == '%') text.remove_suffix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty() || text.size() > 9) return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < min || n > max) return false;
    *value = n;
    return true;
}

bool MarkValuesInRange(const MarkSettings& settings) {
    return settings.sizePercent >= kMinMarkSize && settings.sizePercent <= kMaxMarkSize &&
           settings.opacityPercent >= kMinMarkOpacity && settings.opacityPercent <= kMaxMarkOpacity &&
           int(settings.place) >= 0 && int(settings.place) <= int(MarkPlace::Tile);
}

void MarkSizeFor(int markWidth, int markHeight, int sizePercent, int copyWidth, int copyHeight, int* width,
                 int* height) {
    const std::int64_t shorter = std::min(copyWidth, copyHeight);
    const std::int64_t longer = std::max<std::int64_t>(1, (shorter * sizePercent + 50) / 100);
    const std::int64_t markLonger = std::max(markWidth, markHeight);
    const std::int64_t markShorter = std::min(markWidth, markHeight);
    const std::int64_t other = std::max<std::int64_t>(1, (markShorter * longer + markLonger / 2) / markLonger);
    if (markWidth >= markHeight) {
        *width = int(longer);
        *height = int(other);
    } else {
        *width = int(other);
        *height = int(longer);
    }
}

Mark::Mark(std::shared_ptr<const MarkImage> image, MarkSettings settings, std::string digest)
    : image_(std::move(image)), settings_(std::move(settings)), digest_(std::move(digest)) {}

Mark::~Mark() = default;

std::string Mark::RecordText() const {
    return std::string("mark=") + MarkPlaceName(settings_.place) + "," + std::to_string(settings_.sizePercent) + "," +
           std::to_string(settings_.opacityPercent) + ",sha256=" + digest_;
}

std::shared_ptr<const Mark::Scaled> Mark::ScaledFor(int copyWidth, int copyHeight) const {
    int width = 0, height = 0;
    MarkSizeFor(image_->width, image_->height, settings_.sizePercent, copyWidth, copyHeight, &width, &height);
    const std::uint64_t key = std::uint64_t(std::uint32_t(width)) << 32 | std::uint32_t(height);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            if (it->first != key) continue;
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().second;
        }
    }
    // Scaled outside the lock; two workers meeting a new size at once may both scale it, and the
    // first one kept is shared from then on.
    auto scaled = std::make_shared<const Scaled>(
        ScaleMark(*image_, width, height, float(settings_.opacityPercent) / 100.0f));
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first == key) return it->second;
    }
    ++made_;
    cache_.emplace_front(key, scaled);
    cacheBytes_ += scaled->pixels.size() * sizeof(float);
    while (cacheBytes_ > kMarkCacheBytes && cache_.size() > 1) {
        cacheBytes_ -= cache_.back().second->pixels.size() * sizeof(float);
        cache_.pop_back();
    }
    return scaled;
}

std::size_t Mark::ScaledFormsMade() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_;
}

void Mark::StampOnto(Picture& picture) const {
    if (picture.width <= 0 || picture.height <= 0 || settings_.opacityPercent <= 0) return;
    if (image_->width <= 0 || image_->height <= 0) return;
    const std::shared_ptr<const Scaled> scaled = ScaledFor(picture.width, picture.height);
    if (settings_.place == MarkPlace::Tile) {
        StampTiled(picture, *scaled);
    } else {
        StampAt(picture, *scaled, settings_.place);
    }
}

Picture MarkPreview(const Mark* mark, int width, int height) {
    Picture picture;
    picture.width = std::max(1, width);
    picture.height = std::max(1, height);
    picture.components = 3;
    picture.pixels.resize(picture.stride() * picture.height);
    // Soft grey light from the top left, with a darker round shape in the middle, so that light
    // and dark marks both show.
    const double rx = picture.width * 0.28, ry = picture.height * 0.32;
    for (int y = 0; y < picture.height; ++y) {
        std::uint8_t* p = picture.row(y);
        for (int x = 0; x < picture.width; ++x, p += 3) {
            double v = 215 - 80.0 * (double(x) / picture.width + double(y) / picture.height) / 2;
            const double ex = (x + 0.5 - picture.width / 2.0) / rx, ey = (y + 0.5 - picture.height * 0.55) / ry;
            if (ex * ex + ey * ey <= 1) v -= 55;
            p[0] = p[1] = p[2] = std::uint8_t(v);
        }
    }
    if (mark != nullptr) mark->StampOnto(picture);
    return picture;
}

}  // namespace zentavo
