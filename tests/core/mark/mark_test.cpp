// The mark on a copy: place and percentage names, its size on each copy, the compositing rule at
// every place and tiled, grey and CMYK copies, the quality of its scaling, one scaled form per copy
// size shared by the workers, and what a copy's record takes from it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "mark/mark.h"

namespace zentavo {
namespace {

// Tests of the mark on a copy build RGBA images in memory with MakeMark or Plain, wrap them in a
// Mark through MakeMarkWith, fill copies with Filled, stamp them with StampOnto and compare the
// result against Composite's blend or against the box that Changed finds. Scaled forms are read
// through ScaledAt, which divides the stored colour by alpha so that tests can compare straight
// colour. RedPieces splits a tiled copy into connected red regions and measures each region's tilt
// from its second moments. The last tests stamp one shared Mark from four threads and count the
// forms it builds with ScaledFormsMade, then compare record texts and the preview.
struct Rgba {
    int r, g, b, a;
};

// Pixels are appended row by row, four bytes each, with pixel called once per position; each int
// is cast to uint8_t, so a value outside 0..255 wraps (256 becomes 0). The result is a shared_ptr
// to const so one image can back several marks.
std::shared_ptr<const MarkImage> MakeMark(int width, int height, const std::function<Rgba(int x, int y)>& pixel) {
    auto image = std::make_shared<MarkImage>();
    image->width = width;
    image->height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba p = pixel(x, y);
            image->rgba.insert(image->rgba.end(), {static_cast<std::uint8_t>(p.r), static_cast<std::uint8_t>(p.g),
                                                  static_cast<std::uint8_t>(p.b), static_cast<std::uint8_t>(p.a)});
        }
    return image;
}

std::shared_ptr<const MarkImage> Plain(int width, int height, Rgba colour) {
    // The lambda holds colour by reference, which is sound because MakeMark calls it only before
    // Plain returns.
    return MakeMark(width, height, [&](int, int) { return colour; });
}

// The file path is always the same, and the digest defaults to 64 'a' characters; the record test
// shows that the path does not change RecordText.
std::unique_ptr<Mark> MakeMarkWith(std::shared_ptr<const MarkImage> image, MarkPlace place, int size, int opacity,
                                   std::string digest = std::string(64, 'a')) {
    MarkSettings settings;
    settings.file = "/studio/logo.png";
    settings.place = place;
    settings.sizePercent = size;
    settings.opacityPercent = opacity;
    return std::make_unique<Mark>(std::move(image), settings, std::move(digest));
}

// The colour's length sets the components: one for grey, three for RGB, four for CMYK. Because the
// buffer's size is a whole multiple of that length, i % size repeats the whole colour in every
// pixel.
Picture Filled(int width, int height, std::vector<std::uint8_t> colour) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.components = static_cast<int>(colour.size());
    picture.pixels.resize(std::size_t(width) * height * colour.size());
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = colour[i % colour.size()];
    return picture;
}

// row(y) gives the start of row y; the pixel then starts x * components bytes into that row.
const std::uint8_t* PixelAt(const Picture& picture, int x, int y) { return picture.row(y) + std::size_t(x) * picture.components; }

// The smallest rectangle holding every pixel that differs from `before` (all -1 when none does).
struct Box {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    // The defaulted equality compares all four edges, and operator<< lets gtest print both boxes
    // when they differ.
    bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "x " << b.x0 << ".." << b.x1 << ", y " << b.y0 << ".." << b.y1;
}

// The scan runs row by row, so y0 is set at the first differing pixel and y1 is overwritten until
// it holds the last such row, while x0 and x1 need a min and a max because columns vary from row
// to row. It assumes that before and after have the same size and components.
Box Changed(const Picture& before, const Picture& after) {
    Box box;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
            if (!std::equal(PixelAt(before, x, y), PixelAt(before, x, y) + after.components, PixelAt(after, x, y))) {
                if (box.x0 < 0 || x < box.x0) box.x0 = x;
                if (box.y0 < 0) box.y0 = y;
                box.x1 = std::max(box.x1, x);
                box.y1 = y;
            }
    return box;
}

// This is the reference blend, rounded to the nearest value: copy 40, mark 250 and alpha 0.5 give
// 20 + 125 = 145.
int Composite(int copy, int mark, double alpha) {
    return static_cast<int>(std::lround(copy * (1 - alpha) + mark * alpha));
}

// ---- names and numbers ------------------------------------------------------------------------------

TEST(MarkNames, PlacesByNameAndBack) {
    // The table includes the spelling "center" and mixed-case names, which must parse as well. The
    // round-trip loop below uses only MarkPlaceName's own spelling.
    const std::pair<const char*, MarkPlace> names[] = {
        {"top-left", MarkPlace::TopLeft},       {"top", MarkPlace::Top},
        {"top-right", MarkPlace::TopRight},     {"left", MarkPlace::Left},
        {"centre", MarkPlace::Centre},          {"right", MarkPlace::Right},
        {"bottom-left", MarkPlace::BottomLeft}, {"bottom", MarkPlace::Bottom},
        {"bottom-right", MarkPlace::BottomRight}, {"tile", MarkPlace::Tile},
        {"center", MarkPlace::Centre},          {"CENTER", MarkPlace::Centre},
        {"Bottom-Right", MarkPlace::BottomRight}, {"TILE", MarkPlace::Tile},
    };
    for (const auto& [name, want] : names) {
        // The starting value always differs from the wanted one, so a parse that returns true
        // without writing fails the check.
        MarkPlace place = want == MarkPlace::Tile ? MarkPlace::TopLeft : MarkPlace::Tile;
        EXPECT_TRUE(ParseMarkPlace(name, &place)) << name;
        EXPECT_EQ(place, want) << name;
    }
    for (MarkPlace place : kAllMarkPlaces) {
        MarkPlace back = place == MarkPlace::Tile ? MarkPlace::TopLeft : MarkPlace::Tile;
        EXPECT_TRUE(ParseMarkPlace(MarkPlaceName(place), &back)) << MarkPlaceName(place);
        EXPECT_EQ(back, place) << MarkPlaceName(place);
    }
    // Leading or trailing spaces, underscores, missing hyphens, unknown words, partial names and a
    // full-width letter are all refused, and place must keep Left.
    for (const char* bad : {"", "topleft", "top left", "top_left", " top", "tile ", "middle", "centre-left",
                            "bottom-right-", "t", "\xEF\xBC\xB4OP" /* full-width T */}) {
        MarkPlace place = MarkPlace::Left;
        EXPECT_FALSE(ParseMarkPlace(bad, &place)) << "'" << bad << "'";
        EXPECT_EQ(place, MarkPlace::Left) << "'" << bad << "': changed on failure";
    }
    MarkPlace place = MarkPlace::Left;
    // The view is four bytes long with a NUL after "top", so a parser that stops at the NUL would
    // wrongly accept it.
    EXPECT_FALSE(ParseMarkPlace(std::string_view("top\0", 4), &place)) << "a name with a NUL in it";
}

TEST(MarkNames, Percentages) {
    struct Case {
        const char* text;
        int min, max;
        bool ok;
        int value;
    };
    // Each case gives its own min and max: spaces around the number and one trailing % are
    // allowed, while signs, decimals, hex, units, a leading % and inner spaces are not. Values too
    // big for 32 or 64 bits must fail rather than wrap, so 2^32 + 25 must not read as 25.
    const Case cases[] = {
        {"25", 1, 100, true, 25},      {" 25 % ", 1, 100, true, 25},  {"25%", 1, 100, true, 25},
        {"  50  ", 0, 100, true, 50},  {"0", 0, 100, true, 0},         {"100", 0, 100, true, 100},
        {"100 %", 1, 100, true, 100},  {"1", 1, 100, true, 1},
        {"0", 1, 100, false, 0},       {"101", 0, 100, false, 0},      {"-1", 0, 100, false, 0},
        {"2.5", 0, 100, false, 0},     {"", 0, 100, false, 0},         {" ", 0, 100, false, 0},
        {"%", 0, 100, false, 0},       {"25%%", 0, 100, false, 0},     {"2 5", 0, 100, false, 0},
        {"+5", 0, 100, false, 0},      {"0x10", 0, 100, false, 0},     {"25px", 0, 100, false, 0},
        {"% 25", 0, 100, false, 0},    {"\xEF\xBC\x92\xEF\xBC\x95", 0, 100, false, 0},  // full-width 25
        {"99999999999999999999", 0, 100, false, 0}, {"4294967321", 0, 100, false, 0},  // 2^32 + 25
    };
    for (const Case& c : cases) {
        // The value -7 shows whether a failing parse wrote to value.
        int value = -7;
        EXPECT_EQ(ParseMarkPercent(c.text, c.min, c.max, &value), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.ok ? c.value : -7) << "'" << c.text << "'";
    }

    MarkSettings settings;
    EXPECT_TRUE(MarkValuesInRange(settings));
    // These cases show the ranges expected: size 1 to 100 and opacity 0 to 100, with default
    // settings already in range.
    for (const auto& [size, opacity, ok] : std::vector<std::tuple<int, int, bool>>{
             {1, 0, true}, {100, 100, true}, {0, 50, false}, {101, 50, false}, {25, -1, false}, {25, 101, false}}) {
        settings.sizePercent = size;
        settings.opacityPercent = opacity;
        EXPECT_EQ(MarkValuesInRange(settings), ok) << size << " " << opacity;
    }
}

TEST(MarkSize, LongerSideIsAShareOfTheCopysShorterSide) {
    struct Case {
        int markW, markH, percent, copyW, copyH, w, h;
    };
    // The mark's longer side becomes percent of the copy's shorter side, and the other side
    // follows the mark's aspect; both are rounded and each is at least 1. For example, 600 x 200
    // at 25 % of 1000 x 800 gives 0.25 * 800 = 200, and 200 * 200 / 600 = 66.7, which rounds to
    // 67.
    const Case cases[] = {
        {600, 200, 25, 1000, 800, 200, 67},   // landscape mark, landscape copy: 25 % of 800
        {200, 600, 25, 1000, 800, 67, 200},   // portrait mark
        {600, 200, 25, 800, 1000, 200, 67},   // portrait copy: its shorter side is its width
        {200, 600, 25, 800, 1000, 67, 200},
        {300, 300, 50, 640, 480, 240, 240},
        {300, 100, 10, 333, 500, 33, 11},     // 33.3 -> 33, 11.0
        {300, 100, 10, 337, 500, 34, 11},     // 33.7 -> 34 (rounded, not cut), 11.33 -> 11
        {300, 200, 10, 500, 337, 34, 23},     // 22.67 -> 23
        {10, 10, 100, 300, 200, 200, 200},    // a small mark is enlarged
        {1000, 10, 1, 50, 50, 1, 1},          // 0.5 and 0.005: at least 1
        {10, 10, 1, 20, 20, 1, 1},            // 0.2: at least 1
        {4000, 10, 25, 1000, 1000, 250, 1},   // the other side 0.6 -> 1
        {600, 200, 100, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // Setting -1 first shows whether MarkSizeFor wrote both outputs.
        int w = -1, h = -1;
        MarkSizeFor(c.markW, c.markH, c.percent, c.copyW, c.copyH, &w, &h);
        EXPECT_EQ(w, c.w) << c.markW << "x" << c.markH << " at " << c.percent << " % of " << c.copyW << "x" << c.copyH;
        EXPECT_EQ(h, c.h) << c.markW << "x" << c.markH << " at " << c.percent << " % of " << c.copyW << "x" << c.copyH;
    }
}

// ---- the compositing rule ------------------------------------------------------------------------

// A 20 x 10 mark at 20 % of a 200 x 100 copy keeps its size, so each of its pixels lands on one
// pixel of the copy: columns 0-6 opaque, 7-13 half transparent, 14-19 fully transparent.
Rgba Columns(int x, int) {
    if (x < 7) return {250, 10, 100, 255};
    // Alpha 128 gives a blend near the middle; alpha 0 in the last columns must leave the copy
    // exactly as it was.
    if (x < 14) return {0, 255, 50, 128};
    return {255, 255, 255, 0};
}

TEST(MarkStamp, OutIsCopyTimesOneMinusAlphaPlusMarkTimesAlpha) {
    const std::vector<std::uint8_t> copyColour = {40, 80, 200};
    for (int opacity : {100, 50, 1, 0}) {
        // The 20 x 10 mark at 20 % of the shorter side 100 stays 20 x 10, and the top-left margin
        // of 3 % of 100 = 3 puts it on x 3..22 and y 3..12, which is the inside test below.
        const auto mark = MakeMarkWith(MakeMark(20, 10, Columns), MarkPlace::TopLeft, 20, opacity);
        const Picture before = Filled(200, 100, copyColour);
        Picture picture = before;
        mark->StampOnto(picture);
        // At opacity 0 the copy must stay byte for byte the same, so the blend is not checked.
        if (opacity == 0) {
            EXPECT_TRUE(picture.pixels == before.pixels) << "opacity 0 changed the copy";
            continue;
        }
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const std::uint8_t* got = PixelAt(picture, x, y);
                const bool inside = x >= 3 && x < 23 && y >= 3 && y < 13;
                for (int c = 0; c < 3; ++c) {
                    int want = copyColour[c];
                    if (inside) {
                        const Rgba m = Columns(x - 3, y - 3);
                        const int sample = c == 0 ? m.r : c == 1 ? m.g : m.b;
                        // Effective alpha is the pixel's alpha times the opacity. For the
                        // half-transparent columns at opacity 50 that is 128 / 255 * 0.5 = 0.251,
                        // so red becomes 40 * 0.749 + 0 * 0.251 = 30.
                        want = Composite(copyColour[c], sample, m.a / 255.0 * opacity / 100.0);
                    }
                    // Off the mark and under its fully transparent pixels the copy stays exactly.
                    const int tolerance = inside && Columns(x - 3, y - 3).a > 0 ? 1 : 0;
                    ASSERT_LE(std::abs(got[c] - want), tolerance)
                        << "opacity " << opacity << " at (" << x << ", " << y << ") sample " << c << ": " << int(got[c])
                        << ", want " << want;
                }
            }
        // At full opacity an alpha-255 pixel must equal the mark's colour exactly, with no
        // rounding left over.
        if (opacity == 100) {  // opaque pixels replace the copy's
            const std::uint8_t* opaque = PixelAt(picture, 5, 5);
            EXPECT_EQ(std::vector<int>(opaque, opaque + 3), (std::vector<int>{250, 10, 100}));
        }
    }
}

TEST(MarkStamp, EachPlaceWithAMarginOfThreePercentOfTheShorterSide) {
    // The 20 x 10 mark on 200 x 100 and on 100 x 200 (margin 3 either way: 3 % of 100).
    struct Case {
        MarkPlace place;
        int copyW, copyH;
        Box box;
    };
    // Here the margin is 3 on both copies. On 200 x 100, Top and Centre start at x = (200 - 20) /
    // 2 = 90, Right at 200 - 3 - 20 = 177, Left's row at (100 - 10) / 2 = 45 and Bottom's at 100 -
    // 3 - 10 = 87. On 100 x 200 the centre becomes x 40 and y 95.
    const Case cases[] = {
        {MarkPlace::TopLeft, 200, 100, {3, 3, 22, 12}},      {MarkPlace::Top, 200, 100, {90, 3, 109, 12}},
        {MarkPlace::TopRight, 200, 100, {177, 3, 196, 12}},  {MarkPlace::Left, 200, 100, {3, 45, 22, 54}},
        {MarkPlace::Centre, 200, 100, {90, 45, 109, 54}},    {MarkPlace::Right, 200, 100, {177, 45, 196, 54}},
        {MarkPlace::BottomLeft, 200, 100, {3, 87, 22, 96}},  {MarkPlace::Bottom, 200, 100, {90, 87, 109, 96}},
        {MarkPlace::BottomRight, 200, 100, {177, 87, 196, 96}},
        {MarkPlace::TopLeft, 100, 200, {3, 3, 22, 12}},      {MarkPlace::Top, 100, 200, {40, 3, 59, 12}},
        {MarkPlace::TopRight, 100, 200, {77, 3, 96, 12}},    {MarkPlace::Left, 100, 200, {3, 95, 22, 104}},
        {MarkPlace::Centre, 100, 200, {40, 95, 59, 104}},    {MarkPlace::Right, 100, 200, {77, 95, 96, 104}},
        {MarkPlace::BottomLeft, 100, 200, {3, 187, 22, 196}}, {MarkPlace::Bottom, 100, 200, {40, 187, 59, 196}},
        {MarkPlace::BottomRight, 100, 200, {77, 187, 96, 196}},
    };
    for (const Case& c : cases) {
        // An opaque white mark on black changes every pixel it covers, so Changed returns exactly
        // the mark's rectangle.
        const auto mark = MakeMarkWith(Plain(20, 10, {255, 255, 255, 255}), c.place, 20, 100);
        const Picture before = Filled(c.copyW, c.copyH, {0, 0, 0});
        Picture picture = before;
        mark->StampOnto(picture);
        EXPECT_EQ(Changed(before, picture), c.box) << MarkPlaceName(c.place) << " on " << c.copyW << "x" << c.copyH;
    }
}

TEST(MarkStamp, AMarkLargerThanTheCopy) {
    // A logo file far larger than the copy: 1200 x 400 at 25 % of 100 -> 25 x 8 (8.33).
    const auto big = MakeMarkWith(Plain(1200, 400, {255, 255, 255, 255}), MarkPlace::BottomRight, 25, 100);
    Picture before = Filled(200, 100, {0, 0, 0});
    Picture picture = before;
    big->StampOnto(picture);
    EXPECT_EQ(Changed(before, picture), (Box{172, 89, 196, 96}));

    // At 100 % a square mark is as high as the copy, and the margin pushes it off an edge: the
    // part outside is cut off.
    struct Case {
        MarkPlace place;
        Box box;
    };
    // The 300 x 300 mark at 100 % becomes 100 x 100 on the 200 x 100 copy. For BottomRight that is
    // x 200 - 3 - 100 = 97 and y 100 - 3 - 100 = -3, so rows 0..96 remain; TopLeft runs from 3 to
    // 102 and is cut at 99.
    const Case cases[] = {
        {MarkPlace::BottomRight, {97, 0, 196, 96}},  // its top 3 rows cut off
        {MarkPlace::TopLeft, {3, 3, 102, 99}},       // its bottom 3 rows cut off
        {MarkPlace::Centre, {50, 0, 149, 99}},
        {MarkPlace::Right, {97, 0, 196, 99}},
    };
    for (const Case& c : cases) {
        const auto square = MakeMarkWith(Plain(300, 300, {255, 255, 255, 255}), c.place, 100, 100);
        // The copy is reset before each case so that only that case's stamp is measured.
        picture = before;
        square->StampOnto(picture);
        EXPECT_EQ(Changed(before, picture), c.box) << MarkPlaceName(c.place);
    }
    // On a copy of one pixel.
    Picture tiny = Filled(1, 1, {0, 0, 0});
    // Even on a copy of one pixel the stamp must land and turn that pixel white.
    MakeMarkWith(Plain(300, 300, {255, 255, 255, 255}), MarkPlace::Centre, 100, 100)->StampOnto(tiny);
    EXPECT_EQ(tiny.pixels[0], 255);
}

TEST(MarkStamp, GreyAndCmykCopies) {
    // Grey takes the mark's luma: pure red is 0.299 * 255 = 76.
    Picture grey = Filled(200, 100, {10});
    MakeMarkWith(Plain(20, 10, {255, 0, 0, 255}), MarkPlace::TopLeft, 20, 100)->StampOnto(grey);
    EXPECT_NEAR(PixelAt(grey, 10, 5)[0], 76, 1);
    EXPECT_EQ(PixelAt(grey, 0, 0)[0], 10);
    grey = Filled(200, 100, {10});
    // White at alpha 128 on grey 10 gives 10 * 0.498 + 255 * 0.502 = 133, within 1.
    MakeMarkWith(Plain(20, 10, {255, 255, 255, 128}), MarkPlace::TopLeft, 20, 100)->StampOnto(grey);
    EXPECT_NEAR(PixelAt(grey, 10, 5)[0], Composite(10, 255, 128 / 255.0), 1);

    // CMYK as Adobe stores it (255 = no ink): white takes away ink on every channel.
    const std::vector<std::uint8_t> ink = {10, 60, 120, 200};
    // With alpha 0 or opacity 0 the effective alpha is 0, so the tolerance drops to 0 and every
    // ink channel must stay exactly as it was.
    for (const auto& [alpha, opacity] : std::vector<std::pair<int, int>>{{255, 100}, {128, 100}, {255, 50}, {0, 100}, {255, 0}}) {
        const Picture before = Filled(200, 100, ink);
        Picture cmyk = before;
        MakeMarkWith(Plain(20, 10, {255, 255, 255, alpha}), MarkPlace::TopLeft, 20, opacity)->StampOnto(cmyk);
        const double a = alpha / 255.0 * opacity / 100.0;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(PixelAt(cmyk, 10, 5)[c], Composite(ink[c], 255, a), a > 0 ? 1 : 0)
                << "alpha " << alpha << " opacity " << opacity << " channel " << c;
        // A pixel outside the mark keeps all four channels.
        EXPECT_EQ(std::vector<int>(PixelAt(cmyk, 0, 0), PixelAt(cmyk, 0, 0) + 4), std::vector<int>(ink.begin(), ink.end()));
    }
}

// ---- tiled ----------------------------------------------------------------------------------------

// Pixels of the opaque red mark on a grey copy, grouped into connected pieces.
struct Piece {
    long count = 0;
    // This is set when any pixel lies on the picture's border, which marks a tile cut by the edge
    // whose angle would be skewed.
    bool touchesEdge = false;
    double angleDegrees = 0;  // of its longer axis, counter-clockwise from the x axis
};

// The function runs a 4-connected flood fill with an explicit stack, so deep regions cannot
// overflow the call stack. While filling it sums x, y, x², y² and xy, then takes the centroid and
// the central second moments; half the atan2 of those moments gives the principal axis of the
// region.
std::vector<Piece> RedPieces(const Picture& picture) {
    const int w = picture.width, h = picture.height;
    auto red = [&](int x, int y) {
        const std::uint8_t* p = PixelAt(picture, x, y);
        // The thresholds are loose, so blended edge pixels that are still mostly red count as part
        // of a piece.
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    };
    std::vector<char> seen(std::size_t(w) * h, 0);
    std::vector<Piece> pieces;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            // Each pixel is marked as seen when pushed, so no pixel is counted twice and every
            // piece is found once, from its first pixel in row order.
            if (seen[std::size_t(y0) * w + x0] || !red(x0, y0)) continue;
            Piece piece;
            double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            std::vector<std::pair<int, int>> stack = {{x0, y0}};
            seen[std::size_t(y0) * w + x0] = 1;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                ++piece.count;
                sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
                piece.touchesEdge = piece.touchesEdge || x == 0 || y == 0 || x == w - 1 || y == h - 1;
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[std::size_t(ny) * w + nx] || !red(nx, ny)) continue;
                    seen[std::size_t(ny) * w + nx] = 1;
                    stack.push_back({nx, ny});
                }
            }
            const double n = double(piece.count);
            // Each is a central moment, E[x²] - E[x]² and so on, so the angle does not depend on
            // where the piece lies.
            const double mxx = sxx / n - (sx / n) * (sx / n), myy = syy / n - (sy / n) * (sy / n);
            const double mxy = sxy / n - (sx / n) * (sy / n);
            // Rows run downwards: an axis rising to the right has y falling as x grows.
            piece.angleDegrees = -0.5 * std::atan2(2 * mxy, mxx - myy) * 180 / std::numbers::pi;
            pieces.push_back(piece);
        }
    return pieces;
}

TEST(MarkStamp, TilesCoverTheWholePictureAtTheAngle) {
    // A bar of 90 x 30 (20 % of 450) on 600 x 450, and on the portrait 450 x 600.
    for (const auto& [w, h] : {std::pair{600, 450}, std::pair{450, 600}}) {
        // The 300 x 100 bar at 20 % of the shorter side 450 becomes 90 x 30 on both the landscape
        // and the portrait copy.
        const auto mark = MakeMarkWith(Plain(300, 100, {255, 0, 0, 255}), MarkPlace::Tile, 20, 100);
        Picture picture = Filled(w, h, {128, 128, 128});
        mark->StampOnto(picture);
        const std::string where = std::to_string(w) + "x" + std::to_string(h);
        // A mark in each ninth of the picture, the corners' among them: no crop leaves it unmarked.
        for (int cy = 0; cy < 3; ++cy)
            for (int cx = 0; cx < 3; ++cx) {
                bool marked = false;
                // The ninths come from integer division: on 600 x 450 the columns are 0..199,
                // 200..399 and 400..599.
                for (int y = cy * h / 3; y < (cy + 1) * h / 3 && !marked; ++y)
                    for (int x = cx * w / 3; x < (cx + 1) * w / 3 && !marked; ++x) marked = PixelAt(picture, x, y)[0] > 200;
                EXPECT_TRUE(marked) << where << ": no mark in the ninth (" << cx << ", " << cy << ")";
            }
        long red = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) red += PixelAt(picture, x, y)[0] > 200;
        // Red must cover less than 70 % of the pixels, so the tiles leave most of the copy
        // visible.
        EXPECT_LT(red, long(w) * h * 7 / 10) << where << ": the copy is hardly visible";
        // Every whole tile is turned by the angle, rising to the right.
        int whole = 0;
        for (const Piece& piece : RedPieces(picture)) {
            // Pieces cut by the edge and pieces under 500 pixels are skipped; a whole 90 x 30 bar
            // has about 2700.
            if (piece.touchesEdge || piece.count < 500) continue;
            ++whole;
            EXPECT_NEAR(piece.angleDegrees, kMarkTileDegrees, 3) << where << ": a tile of " << piece.count << " pixels";
        }
        EXPECT_GE(whole, 2) << where;
    }
}

// ---- scaling ------------------------------------------------------------------------------------

// The scaled form's colour where alpha > 0, straight.
struct Straight {
    double r, g, b, a;
};
// The scaled pixels are read as premultiplied floats, with colour on the 0..255 scale and alpha on
// 0..1, as the comparisons below show. Dividing by alpha recovers straight colour; where alpha ≤ 0
// the colour is returned as 0, which avoids dividing by zero.
Straight ScaledAt(const Mark::Scaled& scaled, int x, int y) {
    const float* p = scaled.pixels.data() + (std::size_t(y) * scaled.width + x) * 4;
    if (p[3] <= 0) return {0, 0, 0, p[3]};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

TEST(MarkScaling, NoDarkFringeAtTransparentEdges) {
    // An opaque square of one colour inside a transparent border whose colour is black.
    const auto image = MakeMark(40, 40, [](int x, int y) {
        const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
        return inside ? Rgba{200, 30, 60, 255} : Rgba{0, 0, 0, 0};
    });
    // The longer side of 40 x 40 becomes percent % of 100, which is percent pixels, so the asserts
    // check that the width equals percent.
    for (int percent : {7, 13, 37, 71, 100}) {  // 40 -> 7, 13, 37 (reduced), 71, 100 (enlarged)
        const auto mark = MakeMarkWith(image, MarkPlace::Centre, percent, 100);
        const auto scaled = mark->ScaledFor(100, 100);
        ASSERT_EQ(scaled->width, percent);
        ASSERT_EQ(scaled->pixels.size(), std::size_t(scaled->width) * scaled->height * 4);
        int edge = 0;
        for (int y = 0; y < scaled->height; ++y)
            for (int x = 0; x < scaled->width; ++x) {
                const Straight p = ScaledAt(*scaled, x, y);
                ASSERT_LE(p.a, 1.0001) << percent << " % at (" << x << ", " << y << ")";
                ASSERT_GE(p.a, 0) << percent << " % at (" << x << ", " << y << ")";
                // Alpha below 0.02 is skipped because dividing by so small a value magnifies
                // rounding in the colour.
                if (p.a < 0.02) continue;
                edge += p.a < 0.98;
                ASSERT_NEAR(p.r, 200, 1.5) << percent << " % at (" << x << ", " << y << "), alpha " << p.a;
                ASSERT_NEAR(p.g, 30, 1.5) << percent << " % at (" << x << ", " << y << "), alpha " << p.a;
                ASSERT_NEAR(p.b, 60, 1.5) << percent << " % at (" << x << ", " << y << "), alpha " << p.a;
            }
        if (percent != 100 && percent != 37) {
            EXPECT_GT(edge, 0) << percent << " %: the edges should be soft";
        }
    }
    // Stamped on white, the edge pixels lie between white and the colour, never darker than both.
    const auto mark = MakeMarkWith(image, MarkPlace::Centre, 13, 100);
    Picture white = Filled(100, 100, {255, 255, 255});
    mark->StampOnto(white);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const std::uint8_t* p = PixelAt(white, x, y);
            ASSERT_GE(p[0], 199) << "(" << x << ", " << y << ")";
            ASSERT_GE(p[1], 29) << "(" << x << ", " << y << ")";
            ASSERT_GE(p[2], 59) << "(" << x << ", " << y << ")";
        }
}

TEST(MarkScaling, ReducedByAreaAverage) {
    // 2 x 2 blocks reduced by 2, 4 x 4 blocks reduced by 4: each pixel the average of its block
    // (a filter that samples the block's middle only gives other values for the 4 x 4 blocks).
    for (int factor : {2, 4}) {
        // The mark is 4 x 4 or 8 x 8, and 10 % of the 20 x 20 copy makes it 2 x 2, so each output
        // pixel covers a factor x factor block.
        const int side = 2 * factor;
        const auto image = MakeMark(side, side, [](int x, int y) {
            // The y * 7 * y term is not linear, so a block's average differs from its middle
            // sample and a point filter would be caught.
            return Rgba{(x * 31 + y * 17) % 256, (x * 67 + y * 101 + 50) % 256, (x * 13 + y * 7 * y + 9) % 256, 255};
        });
        // Size 10 % of a 20 x 20 copy: the mark's side becomes 2.
        const auto scaled = MakeMarkWith(image, MarkPlace::TopLeft, 10, 100)->ScaledFor(20, 20);
        ASSERT_EQ(scaled->width, 2);
        ASSERT_EQ(scaled->height, 2);
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 2; ++bx) {
                double sum[3] = {0, 0, 0};
                for (int y = by * factor; y < (by + 1) * factor; ++y)
                    for (int x = bx * factor; x < (bx + 1) * factor; ++x) {
                        const std::uint8_t* p = image->rgba.data() + (std::size_t(y) * side + x) * 4;
                        for (int c = 0; c < 3; ++c) sum[c] += p[c];
                    }
                const Straight p = ScaledAt(*scaled, bx, by);
                const double n = factor * factor;
                EXPECT_NEAR(p.a, 1, 0.002) << "factor " << factor;
                EXPECT_NEAR(p.r, sum[0] / n, 0.6) << "factor " << factor << " block " << bx << "," << by;
                EXPECT_NEAR(p.g, sum[1] / n, 0.6) << "factor " << factor << " block " << bx << "," << by;
                EXPECT_NEAR(p.b, sum[2] / n, 0.6) << "factor " << factor << " block " << bx << "," << by;
            }
    }
    // With alpha, the average is of colour weighted by alpha, and opacity scales the alpha.
    const Rgba block[4] = {{255, 0, 0, 255}, {0, 0, 255, 0}, {0, 255, 0, 51}, {255, 255, 255, 102}};
    const auto image = MakeMark(2, 2, [&](int x, int y) { return block[y * 2 + x]; });
    // 5 % of 20 = 1, so the 2 x 2 image becomes a single pixel. Its raw premultiplied values are
    // read at indices 0..3.
    const auto scaled = MakeMarkWith(image, MarkPlace::TopLeft, 5, 50)->ScaledFor(20, 20);  // 2 -> 1
    ASSERT_EQ(scaled->width, 1);
    double premultiplied[3] = {0, 0, 0}, alpha = 0;
    for (const Rgba& p : block) {
        premultiplied[0] += p.r * p.a / 255.0 / 4;
        premultiplied[1] += p.g * p.a / 255.0 / 4;
        premultiplied[2] += p.b * p.a / 255.0 / 4;
        alpha += p.a / 255.0 / 4;
    }
    EXPECT_NEAR(scaled->pixels[3], alpha * 0.5, 0.002);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(scaled->pixels[c], premultiplied[c] * 0.5, 0.6) << c;
}

TEST(MarkScaling, EnlargedSmoothlyWithItsEdgesKept) {
    // Black beside white, 2 x 1, enlarged to 40 x 20: a gradual ramp, not one step.
    const auto image = MakeMark(2, 1, [](int x, int) { return x == 0 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255}; });
    const auto scaled = MakeMarkWith(image, MarkPlace::TopLeft, 100, 100)->ScaledFor(40, 40);
    ASSERT_EQ(scaled->width, 40);
    ASSERT_EQ(scaled->height, 20);
    std::vector<long> values;
    // Row 10 is in the middle of the 20 rows, so the top and bottom edges do not affect the ramp.
    double biggestStep = 0, previous = ScaledAt(*scaled, 0, 10).r;
    for (int x = 0; x < 40; ++x) {
        const Straight p = ScaledAt(*scaled, x, 10);
        EXPECT_GE(p.r, -0.5);
        EXPECT_LE(p.r, 255.5);
        biggestStep = std::max(biggestStep, std::abs(p.r - previous));
        previous = p.r;
        values.push_back(std::lround(p.r));
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    // At least 10 distinct values, no step above 64 and ends near black and white together rule
    // out both nearest-neighbour steps and a washed-out blend.
    EXPECT_GE(values.size(), 10u) << "a jagged enlargement";
    EXPECT_LE(biggestStep, 64) << "a jagged enlargement";
    EXPECT_LT(ScaledAt(*scaled, 0, 10).r, 40);
    EXPECT_GT(ScaledAt(*scaled, 39, 10).r, 215);
    // An opaque mark stays opaque to its edges, reduced or enlarged.
    for (int percent : {3, 100}) {
        const auto form = MakeMarkWith(Plain(30, 20, {10, 20, 30, 255}), MarkPlace::TopLeft, percent, 100)->ScaledFor(100, 100);
        for (int y = 0; y < form->height; ++y)
            for (int x = 0; x < form->width; ++x)
                ASSERT_NEAR(ScaledAt(*form, x, y).a, 1, 0.01) << percent << " % at (" << x << ", " << y << ")";
    }
}

// ---- one scaled form per copy size, shared -----------------------------------------------------------

TEST(MarkScaledForms, MadeOncePerCopySizeAndSharedAcrossThreads) {
    // The alpha varies so that the shared forms carry both partial and zero alpha.
    const auto image = MakeMark(60, 20, [](int x, int y) { return Rgba{x * 4, y * 12, 90, (x * 7 + y * 3) % 256}; });
    const auto mark = MakeMarkWith(image, MarkPlace::BottomRight, 25, 50);
    // No form exists before the first request; asking again for 200 x 100 must return the same
    // pointer, and StampOnto on a copy of that size must reuse it.
    EXPECT_EQ(mark->ScaledFormsMade(), 0u);
    const auto first = mark->ScaledFor(200, 100);
    EXPECT_EQ(mark->ScaledFor(200, 100), first);
    EXPECT_EQ(mark->ScaledFormsMade(), 1u);
    Picture picture = Filled(200, 100, {1, 2, 3});
    mark->StampOnto(picture);
    EXPECT_EQ(mark->ScaledFormsMade(), 1u);
    mark->ScaledFor(300, 120);
    EXPECT_EQ(mark->ScaledFormsMade(), 2u);

    // Workers stamping copies of two sizes at once: two forms in all, every copy as one alone.
    const auto shared = MakeMarkWith(image, MarkPlace::Tile, 25, 50);
    const auto alone = MakeMarkWith(image, MarkPlace::Tile, 25, 50);
    Picture wantA = Filled(240, 160, {30, 60, 90}), wantB = Filled(200, 200, {30, 60, 90});
    alone->StampOnto(wantA);
    alone->StampOnto(wantB);
    std::vector<std::thread> workers;
    std::vector<int> mismatches(4, 0);
    // Four workers each stamp 12 copies, and (i + t) % 2 makes them alternate between the two
    // sizes. Each worker writes only its own mismatches slot, so the counts need no lock.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                const bool a = (i + t) % 2 == 0;
                Picture copy = a ? Filled(240, 160, {30, 60, 90}) : Filled(200, 200, {30, 60, 90});
                shared->StampOnto(copy);
                mismatches[t] += copy.pixels != (a ? wantA : wantB).pixels;
            }
        });
    for (std::thread& worker : workers) worker.join();
    // Exactly two forms are expected after the concurrent stamping, so simultaneous first requests
    // for one size must still leave a single form.
    EXPECT_EQ(shared->ScaledFormsMade(), 2u);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "worker " << t;
}

// ---- the record and the preview -------------------------------------------------------------------

TEST(MarkRecord, ChangesWithEverySettingAndTheDigestButNotThePath) {
    const auto image = Plain(4, 4, {1, 2, 3, 255});
    const std::string digest(64, 'c');
    // The lambda builds a Mark from defaults with the fixed path and digest, applies one change to
    // the settings or the digest, and returns its RecordText.
    auto make = [&](const std::function<void(MarkSettings&, std::string&)>& change) {
        MarkSettings settings;
        settings.file = "/studio/logo.png";
        std::string d = digest;
        change(settings, d);
        return Mark(image, settings, d).RecordText();
    };
    const std::string base = make([](MarkSettings&, std::string&) {});
    EXPECT_FALSE(base.empty());
    // Moving the logo file to another path must leave the record unchanged.
    EXPECT_EQ(make([](MarkSettings& s, std::string&) { s.file = "/elsewhere/copy of logo.png"; }), base);
    const std::pair<const char*, std::function<void(MarkSettings&, std::string&)>> changes[] = {
        {"place", [](MarkSettings& s, std::string&) { s.place = MarkPlace::Tile; }},
        {"place", [](MarkSettings& s, std::string&) { s.place = MarkPlace::BottomLeft; }},
        {"size", [](MarkSettings& s, std::string&) { s.sizePercent = 26; }},
        {"opacity", [](MarkSettings& s, std::string&) { s.opacityPercent = 51; }},
        {"digest", [](MarkSettings&, std::string& d) { d.back() = 'd'; }},
        // Size and opacity swapped must not read the same.
        {"size and opacity swapped", [](MarkSettings& s, std::string&) { s.sizePercent = 50, s.opacityPercent = 25; }},
    };
    // Every record is kept, so each change must differ from the base and from every record before
    // it, including two changes of place.
    std::vector<std::string> seen = {base};
    for (const auto& [what, change] : changes) {
        const std::string record = make(change);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), record), 0) << what << ": " << record;
        seen.push_back(record);
    }
}

TEST(MarkPreviewPicture, TheSampleWithTheMarkAsOnACopy) {
    // With no mark the preview is the plain sample: 160 x 120 and three components.
    const Picture sample = MarkPreview(nullptr, 160, 120);
    EXPECT_EQ(sample.width, 160);
    EXPECT_EQ(sample.height, 120);
    EXPECT_EQ(sample.components, 3);
    EXPECT_EQ(sample.pixels.size(), 160u * 120 * 3);
    const auto mark = MakeMarkWith(Plain(30, 10, {200, 0, 0, 255}), MarkPlace::BottomRight, 25, 80);
    Picture want = sample;
    // The preview with a mark must equal the sample stamped directly with StampOnto, and must
    // differ from the plain sample.
    mark->StampOnto(want);
    const Picture preview = MarkPreview(mark.get(), 160, 120);
    EXPECT_TRUE(preview.pixels == want.pixels);
    EXPECT_FALSE(preview.pixels == sample.pixels);
}

}  // namespace
}  // namespace zentavo
