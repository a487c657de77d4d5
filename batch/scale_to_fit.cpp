#include "scale_to_fit.h"

#include <cstring>

namespace zentavo {

int ChooseDctScale(int width, int height, int targetWidth, int targetHeight) {
    // libjpeg's IDCT can shrink almost for free, but its small kernels only approximate an area
    // average; keeping a two-fold reduction for our own exact averaging keeps the copy sharp and
    // free of aliasing.
    for (int m = 1; m < 8; ++m) {
        const long long w = (static_cast<long long>(width) * m + 7) / 8;
        const long long h = (static_cast<long long>(height) * m + 7) / 8;
        if (w >= 2LL * targetWidth && h >= 2LL * targetHeight) return m;
    }
    return 8;
}

ScaleToFit::ScaleToFit(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
                       int components, Picture* out)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), targetWidth_(targetWidth),
      targetHeight_(targetHeight), components_(components), out_(out),
      copy_(sourceWidth == targetWidth && sourceHeight == targetHeight) {
    out->width = targetWidth;
    out->height = targetHeight;
    out->components = components;
    out->pixels.assign(out->stride() * targetHeight, 0);
    if (copy_) return;

    // Positions are measured in units of 1/(sourceWidth * targetWidth) of the picture's width: a
    // source column is targetWidth units wide, a target column sourceWidth units, so every
    // overlap is a whole number and the weights of one target column add up to sourceWidth.
    spans_.resize(targetWidth);
    const long long sw = sourceWidth, tw = targetWidth;
    for (long long x = 0; x < tw; ++x) {
        const long long begin = x * sw, end = (x + 1) * sw;
        ColumnSpan& s = spans_[x];
        s.first = static_cast<int>(begin / tw);
        s.last = static_cast<int>((end - 1) / tw);
        if (s.first == s.last) {
            s.firstWeight = static_cast<std::uint32_t>(sw);
            s.lastWeight = 0;
        } else {
            s.firstWeight = static_cast<std::uint32_t>((s.first + 1) * tw - begin);
            s.lastWeight = static_cast<std::uint32_t>(end - s.last * tw);
        }
    }
    rowSums_.assign(std::size_t(targetWidth) * components, 0);
    acc_.assign(std::size_t(targetWidth) * components, 0);
    total_ = static_cast<std::uint64_t>(sourceWidth) * static_cast<std::uint64_t>(sourceHeight);
    inverseTotal_ = 1.0 / static_cast<double>(total_);
}

namespace {

// Horizontal pass for C components: sums of a row's samples under each span, weighted by area.
// The largest sum is 255 * sourceWidth, well inside 32 bits for any JPEG width.
template <int C>
void SumSpans(const std::uint8_t* row, const ColumnSpan* spans, int targetWidth,
              std::uint32_t middleWeight, std::uint32_t* sums) {
    for (int x = 0; x < targetWidth; ++x) {
        const ColumnSpan& s = spans[x];
        const std::uint8_t* first = row + std::size_t(s.first) * C;
        const std::uint8_t* last = row + std::size_t(s.last) * C;
        for (int c = 0; c < C; ++c) {
            std::uint32_t middle = 0;
            for (const std::uint8_t* p = first + C + c; p < last; p += C) middle += *p;
            sums[c] = first[c] * s.firstWeight + middle * middleWeight + last[c] * s.lastWeight;
        }
        sums += C;
    }
}

}  // namespace

void ScaleToFit::AverageRow(const std::uint8_t* row) {
    const auto middle = static_cast<std::uint32_t>(targetWidth_);
    switch (components_) {
        case 1: SumSpans<1>(row, spans_.data(), targetWidth_, middle, rowSums_.data()); break;
        case 3: SumSpans<3>(row, spans_.data(), targetWidth_, middle, rowSums_.data()); break;
        case 4: SumSpans<4>(row, spans_.data(), targetWidth_, middle, rowSums_.data()); break;
        default: SumSpans<2>(row, spans_.data(), targetWidth_, middle, rowSums_.data()); break;
    }
}

void ScaleToFit::Accumulate(std::uint64_t weight) {
    const std::size_t n = acc_.size();
    std::uint64_t* acc = acc_.data();
    const std::uint32_t* sums = rowSums_.data();
    for (std::size_t i = 0; i < n; ++i) acc[i] += weight * sums[i];
}

void ScaleToFit::EmitRow(int targetRow) {
    std::uint8_t* dst = out_->row(targetRow);
    const std::size_t n = acc_.size();
    const std::uint64_t half = total_ / 2;
    for (std::size_t i = 0; i < n; ++i) {
        // Rounded quotient through the reciprocal, then corrected by one step, so that it is
        // exact without a 64-bit division per sample.
        const std::uint64_t num = acc_[i] + half;
        auto q = static_cast<std::uint64_t>(static_cast<double>(num) * inverseTotal_);
        if (q * total_ > num) --q;
        else if ((q + 1) * total_ <= num) ++q;
        dst[i] = static_cast<std::uint8_t>(q > 255 ? 255 : q);
        acc_[i] = 0;
    }
}

void ScaleToFit::AddRow(const std::uint8_t* row) {
    if (sourceRow_ >= sourceHeight_) return;
    if (copy_) {
        std::memcpy(out_->row(sourceRow_), row, out_->stride());
        ++sourceRow_;
        return;
    }
    AverageRow(row);
    // Vertically a source row is targetHeight units tall and a target row sourceHeight units, so
    // a source row adds to at most two target rows (the target is never taller than the source).
    const long long th = targetHeight_, sh = sourceHeight_;
    const long long begin = sourceRow_ * th, end = begin + th;
    const long long boundary = (currentTarget_ + 1) * sh;
    if (end <= boundary) {
        Accumulate(static_cast<std::uint64_t>(th));
        if (end == boundary) EmitRow(currentTarget_++);
    } else {
        Accumulate(static_cast<std::uint64_t>(boundary - begin));
        EmitRow(currentTarget_++);
        Accumulate(static_cast<std::uint64_t>(end - boundary));
    }
    ++sourceRow_;
}

}  // namespace zentavo
