// Area-average reduction that works on rows as they are decoded.
#pragma once

#include <cstdint>
#include <vector>

#include "picture.h"

namespace zentavo {

// The libjpeg pre-shrink M (the picture is decoded at M/8 of its size, M in 1, 2, 4, 8) for reducing
// a width x height source to targetWidth x targetHeight: the smallest M whose decoded size still
// leaves at least a two-fold reduction on both sides for the area averaging, or 8 (full size) if
// none.
int ChooseDctScale(int width, int height, int targetWidth, int targetHeight);

// Where one source column lands: `weight` units of it in the current target column; when
// `closes`, that target column ends with it and the rest of its width (targetWidth - weight, maybe
// 0) starts the next one.
struct ColumnSplit {
    std::uint32_t weight;
    std::uint32_t closes;
};

// Sizes and averages: fed the source rows from top to bottom, it fills `out` with the picture
// reduced to targetWidth x targetHeight (each at most the source's side), every target pixel the
// exact average of the source area it covers (fractional edge pixels weighted by the area they
// contribute, rounded to nearest). At an unchanged size the rows are copied exactly. Sides up to
// 65535, JPEG's own limit.
class ScaleToFit {
public:
    ScaleToFit(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
               int components, Picture* out);

    // Adds the next source row (sourceWidth * components samples). Does not allocate.
    void AddRow(const std::uint8_t* row);

    bool done() const { return sourceRow_ == sourceHeight_; }

private:
    void Accumulate(const std::uint8_t* row, std::uint32_t weight);
    void EmitRow(int targetRow);

    int sourceWidth_, sourceHeight_, targetWidth_, targetHeight_, components_;
    Picture* out_;
    bool copy_;
    int sourceRow_ = 0;
    std::vector<ColumnSplit> columns_;
    std::vector<std::uint32_t> columnSums_;  // weighted sums of the source rows of one target row
    int currentTarget_ = 0;
    std::uint64_t half_ = 0;        // half the sum of the weights of one target pixel
    std::uint64_t reciprocal_ = 0;  // ((x * reciprocal_) >> 64) >> shift_ == x / that sum, exactly
    int shift_ = 0;
};

}  // namespace zentavo
