#include "scale/scale_to_fit.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace zentavo {

int ChooseDctScale(int width, int height, int targetWidth, int targetHeight) {
    // libjpeg's IDCT can shrink almost for free, but its small kernels only approximate an area
    // average; keeping a two-fold reduction for our own exact averaging keeps the copy sharp and
    // free of aliasing. Only the power-of-two scales: libjpeg-turbo has SIMD kernels for them,
    // while 3/8, 5/8, 6/8 and 7/8 run in plain C (slower than a full decode) and measured up to
    // 11 dB worse against the exact average of the full picture.
    for (int m : {1, 2, 4}) {
        const long long w = (static_cast<long long>(width) * m + 7) / 8;
        const long long h = (static_cast<long long>(height) * m + 7) / 8;
        if (w >= 2LL * targetWidth && h >= 2LL * targetHeight) return m;
    }
    return 8;
}

int DecodedSide(int side, int dctScale) {
    return static_cast<int>((static_cast<long long>(side) * dctScale + 7) / 8);
}

namespace {

ScaleToFit::Axis AxisOf(int side, int dctScale) {
    // Whole units of gcd(8/M, side) pixels: at aligned sides and without pre-shrink every decoded
    // sample is one unit, so the weights and the rounding are those of a plain area average.
    const long long step = 8 / dctScale;
    const long long unit = std::gcd(step, static_cast<long long>(side));
    return {side / unit, step / unit};
}

// Overlap of [a0, a1) and [b0, b1), both non-empty and overlapping.
std::uint32_t Overlap(long long a0, long long a1, long long b0, long long b1) {
    return static_cast<std::uint32_t>(std::min(a1, b1) - std::max(a0, b0));
}

}  // namespace

// Positions are measured in whole units: a decoded sample of s source units is s * targetWidth
// units wide and a target column sourceWidth units (likewise for rows), so every overlap is a whole
// number, the weights of one target pixel add up to sourceWidth * sourceHeight (in source units),
// and the average is exact. Rows are summed first, in one pass over each decoded row (weights up to
// 8/M * targetHeight, which the two-fold rule keeps within 16 bits; sums up to 255 * sourceHeight:
// 32 bits suffice); the columns once per finished target row (64 bits).
ScaleToFit::ScaleToFit(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
                       int components, Picture* out, int dctScale, const ScaleKernels* kernels)
    : decodedWidth_(DecodedSide(sourceWidth, dctScale)),
      decodedHeight_(DecodedSide(sourceHeight, dctScale)), targetWidth_(targetWidth),
      targetHeight_(targetHeight), components_(components), across_(AxisOf(sourceWidth, dctScale)),
      down_(AxisOf(sourceHeight, dctScale)), out_(out),
      copy_(decodedWidth_ == targetWidth && decodedHeight_ == targetHeight),
      kernels_(kernels != nullptr ? kernels : &ActiveScaleKernels()) {
    out->width = targetWidth;
    out->height = targetHeight;
    out->components = components;
    out->pixels.clear();
    out->pixels.resize(out->stride() * targetHeight);  // every sample is written below
    if (copy_) return;

    const long long sw = across_.length, tw = targetWidth;
    std::vector<TargetColumn> columns(targetWidth);
    for (long long t = 0; t < tw; ++t) {
        // Target column t spans [t * sw, (t + 1) * sw); decoded column i spans
        // [Start(i) * tw, Start(i + 1) * tw), whole ones step * tw wide.
        const long long begin = t * sw, end = begin + sw, whole = across_.step * tw;
        const auto first = static_cast<std::uint32_t>(begin / whole);
        const auto last = static_cast<std::uint32_t>((end - 1) / whole);
        TargetColumn& c = columns[t];
        c.first = first;
        c.firstWeight = Overlap(across_.Start(first) * tw, across_.Start(first + 1) * tw, begin, end);
        c.middleBegin = first + 1;
        c.middleEnd = last > first ? last : first + 1;
        c.last = last;
        c.lastWeight = last > first ? Overlap(across_.Start(last) * tw, across_.Start(last + 1) * tw, begin, end) : 0;
        taps_ = std::max(taps_, static_cast<int>(last - first + 1));
    }
    // Fixed-length weight rows instead of running totals: no pass over the whole row before the
    // target columns, and a loop without branches.
    const auto middleWeight = static_cast<std::uint32_t>(across_.step * tw);
    tapFirst_.resize(targetWidth);
    tapWeights_.assign(std::size_t(targetWidth) * taps_, 0);
    for (int t = 0; t < targetWidth; ++t) {
        const TargetColumn& c = columns[t];
        std::uint32_t* w = tapWeights_.data() + std::size_t(t) * taps_;
        tapFirst_[t] = c.first;
        w[0] = c.firstWeight;
        for (std::uint32_t i = c.middleBegin; i < c.middleEnd; ++i) w[i - c.first] = middleWeight;
        if (c.last > c.first) w[c.last - c.first] = c.lastWeight;
    }
    // Zero columns past the right edge: the last taps and the four-sum loads of the column passes read them.
    columnSums_.assign((std::size_t(decodedWidth_) + std::max(taps_, 4)) * components, 0);
    pending_.resize(std::size_t(decodedWidth_) * components);

    // Every target pixel's weights add up to this (at least 2 here: a 1 x 1 source is copied).
    divisor_ = DivisorFor(static_cast<std::uint64_t>(sw) * static_cast<std::uint64_t>(down_.length));

    columnPass_ = kernels_->columnPass(components, taps_);
    if (columnPass_.wideStride > 0) {
        const std::size_t stride = columnPass_.wideStride;
        tapWeightsWide_.assign(std::size_t(targetWidth) * stride, 0.0);
        for (int t = 0; t < targetWidth; ++t)
            for (int k = 0; k < taps_; ++k) tapWeightsWide_[t * stride + k] = tapWeights_[std::size_t(t) * taps_ + k];
    }
}

void ScaleToFit::Accumulate(const std::uint8_t* row, std::uint32_t weight) {
    // Rows are added in pairs where the weights allow: one multiply-add does both. The first rows
    // of a target row store their products, so the sums need no clearing.
    constexpr std::uint32_t kPairable = 1u << 15;
    if (weight >= kPairable) {
        FlushPending();
        AddOne(row, weight);
    } else if (pendingWeight_ == 0) {
        std::memcpy(pending_.data(), row, pending_.size());
        pendingWeight_ = weight;
    } else {
        kernels_->addTwoRows(fresh_, pending_.data(), pendingWeight_, row, weight, columnSums_.data(), pending_.size());
        fresh_ = false;
        pendingWeight_ = 0;
    }
}

void ScaleToFit::AddOne(const std::uint8_t* row, std::uint32_t weight) {
    const std::size_t n = pending_.size();
    if (weight < (1u << 15)) {
        kernels_->addTwoRows(fresh_, row, weight, row, 0, columnSums_.data(), n);
    } else {
        kernels_->addRow(fresh_, row, weight, columnSums_.data(), n);
    }
    fresh_ = false;
}

void ScaleToFit::FlushPending() {
    if (pendingWeight_ == 0) return;
    AddOne(pending_.data(), pendingWeight_);
    pendingWeight_ = 0;
}

void ScaleToFit::EmitRow(int targetRow) {
    FlushPending();
    const ColumnPlan plan{components_, taps_, targetWidth_, tapFirst_.data(), tapWeights_.data(),
                          tapWeightsWide_.data(), divisor_};
    columnPass_.average(plan, columnSums_.data(), out_->row(targetRow));
    fresh_ = true;
}

void ScaleToFit::AddRow(const std::uint8_t* row) {
    if (decodedRow_ >= decodedHeight_) return;
    if (copy_) {
        std::memcpy(out_->row(decodedRow_), row, out_->stride());
        ++decodedRow_;
        return;
    }
    // Decoded row r spans [Start(r) * th, Start(r + 1) * th) and target row t spans
    // [t * sh, (t + 1) * sh); the row adds to every target row it overlaps.
    const long long th = targetHeight_, sh = down_.length;
    long long begin = down_.Start(decodedRow_) * th;
    const long long end = down_.Start(decodedRow_ + 1) * th;
    while (begin < end) {
        const long long boundary = (currentTarget_ + 1) * sh;
        const long long stop = std::min(end, boundary);
        Accumulate(row, static_cast<std::uint32_t>(stop - begin));
        if (stop == boundary) EmitRow(currentTarget_++);
        begin = stop;
    }
    ++decodedRow_;
}

}  // namespace zentavo
