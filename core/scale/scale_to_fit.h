// Area-average reduction that works on rows as they are decoded.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/picture.h"
#include "scale/scale_kernels.h"

namespace zentavo {

// The libjpeg pre-shrink M (the picture is decoded at M/8 of its size, M in 1, 2, 4, 8) for reducing
// a width x height source to targetWidth x targetHeight: the smallest M whose decoded size still
// leaves at least a two-fold reduction on both sides for the area averaging, or 8 (full size) if
// none.
int ChooseDctScale(int width, int height, int targetWidth, int targetHeight);

// The number of samples libjpeg decodes along a side of `side` pixels at scale dctScale/8:
// ceil(side * dctScale / 8). The last one comes from a partial block unless 8/dctScale divides side.
int DecodedSide(int side, int dctScale);

// Sizes and averages: fed the decoded rows from top to bottom, it fills `out` with the picture
// reduced to targetWidth x targetHeight, every target pixel the exact average of the area of the
// full-resolution source it covers (fractional edge pixels weighted by the area they contribute,
// rounded to nearest). The source is sourceWidth x sourceHeight at full resolution, decoded at
// dctScale/8 (1, 2, 4 or 8): each decoded sample stands for 8/dctScale source pixels along each
// side, except the last column and row, which stand for what remains of the side. The target is
// at most the source's size, and with dctScale < 8 at most half the decoded size (as
// ChooseDctScale picks). At an unchanged size the rows are copied exactly. Sides up to 65535,
// JPEG's own limit. The kernels are ActiveScaleKernels() unless `kernels` names others (every set
// gives the same pixels).
class ScaleToFit {
public:
    ScaleToFit(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
               int components, Picture* out, int dctScale = 8, const ScaleKernels* kernels = nullptr);

    // Adds the next decoded row (DecodedSide(sourceWidth, dctScale) * components samples). Does
    // not allocate.
    void AddRow(const std::uint8_t* row);

    bool done() const { return decodedRow_ == decodedHeight_; }

    // Where the decoded samples of one side lie, in units of gcd(8 / dctScale, side) source
    // pixels: sample i spans [Start(i), Start(i + 1)).
    struct Axis {
        long long length;  // the side in units
        long long step;    // a whole sample in units
        long long Start(long long i) const { return i * step < length ? i * step : length; }
    };

    // One target column: the decoded columns under it are `first` (weight `firstWeight`), the
    // whole ones in [middleBegin, middleEnd) and `last` (weight `lastWeight`, 0 when it is
    // `first`).
    struct TargetColumn {
        std::uint32_t first, middleBegin, middleEnd, last;
        std::uint32_t firstWeight, lastWeight;
    };

private:
    void Accumulate(const std::uint8_t* row, std::uint32_t weight);
    void AddOne(const std::uint8_t* row, std::uint32_t weight);
    void FlushPending();
    void EmitRow(int targetRow);

    int decodedWidth_, decodedHeight_, targetWidth_, targetHeight_, components_;
    Axis across_, down_;
    Picture* out_;
    bool copy_;
    int decodedRow_ = 0;
    // Target column t is the weighted sum of the taps_ decoded columns from tapFirst_[t] on, with
    // weights tapWeights_[t * taps_ + k] (0 past its last column).
    int taps_ = 0;
    std::vector<std::uint32_t> tapFirst_;
    std::vector<std::uint32_t> tapWeights_;
    const ScaleKernels* kernels_;
    ColumnPass columnPass_{};
    std::vector<double> tapWeightsWide_;  // tapWeights_ as doubles where columnPass_ reads them
    std::vector<std::uint32_t> columnSums_;  // weighted sums of the decoded rows of one target row,
                                             // then zero columns for the reads past the right edge
    bool fresh_ = true;                      // no row added to columnSums_ yet
    // A decoded row held back to be added together with the next one of the same target row.
    std::vector<std::uint8_t> pending_;
    std::uint32_t pendingWeight_ = 0;        // 0: none held
    int currentTarget_ = 0;
    ColumnDivisor divisor_{};
};

}  // namespace zentavo
