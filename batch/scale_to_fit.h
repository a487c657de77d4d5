// Area-average reduction that works on rows as they are decoded.
#pragma once

#include <cstdint>
#include <vector>

#include "picture.h"

namespace zentavo {

// The libjpeg pre-shrink M (the picture is decoded at M/8 of its size, M in 1..8) for reducing a
// width x height source to target x targetHeight: the smallest M whose decoded size still leaves
// at least a two-fold reduction on both sides for the area averaging, or 8 (full size) if none.
int ChooseDctScale(int width, int height, int targetWidth, int targetHeight);

// One target column: the source columns [first, last] it covers and the weights of the two end
// columns; every column between them weighs the target width.
struct ColumnSpan {
    int first, last;
    std::uint32_t firstWeight, lastWeight;
};

// Sizes and averages: fed the source rows from top to bottom, it fills `out` with the picture
// reduced to targetWidth x targetHeight (each at most the source's side), every target pixel the
// exact average of the source area it covers (fractional edge pixels weighted by the area they
// contribute, rounded to nearest). At an unchanged size the rows are copied exactly.
class ScaleToFit {
public:
    ScaleToFit(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
               int components, Picture* out);

    // Adds the next source row (sourceWidth * components samples). Does not allocate.
    void AddRow(const std::uint8_t* row);

    bool done() const { return sourceRow_ == sourceHeight_; }

private:
    void AverageRow(const std::uint8_t* row);
    void Accumulate(std::uint64_t weight);
    void EmitRow(int targetRow);

    int sourceWidth_, sourceHeight_, targetWidth_, targetHeight_, components_;
    Picture* out_;
    bool copy_;
    int sourceRow_ = 0;
    std::vector<ColumnSpan> spans_;
    std::vector<std::uint32_t> rowSums_;          // horizontal sums of the current source row
    std::vector<std::uint64_t> acc_;      // vertical sums of the target row being filled
    int currentTarget_ = 0;
    std::uint64_t total_ = 1;  // sum of all weights of one target pixel
    double inverseTotal_ = 1.0;
};

}  // namespace zentavo
