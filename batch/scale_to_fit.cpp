#include "scale_to_fit.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

int BitWidth(std::uint64_t v) {
    int bits = 0;
    while (v != 0) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

}  // namespace

// Positions are measured in whole units: a source column is targetWidth units wide and a target
// column sourceWidth units (likewise for rows), so every overlap is a whole number, the weights
// of one target pixel add up to sourceWidth * sourceHeight, and the average is exact.
// Rows are summed first, in one pass over each decoded row (weights up to targetHeight, sums up
// to 255 * sourceHeight: 32 bits suffice); the columns once per finished target row (64 bits).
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

    columns_.resize(sourceWidth);
    const long long sw = sourceWidth, tw = targetWidth;
    for (long long i = 0; i < sw; ++i) {
        const long long begin = i * tw, end = begin + tw;
        const long long boundary = (begin / sw + 1) * sw;  // end of the target column it starts in
        columns_[i].closes = end >= boundary;
        columns_[i].weight = static_cast<std::uint32_t>((end < boundary ? end : boundary) - begin);
    }
    columnSums_.assign(std::size_t(sourceWidth) * components, 0);

    // Division by the invariant total as a multiply and shift: with n below 2^N and
    // s >= N + ceil(log2 total), reciprocal = ceil(2^s / total) gives floor(n / total) exactly
    // (the error stays below 1 / total). s is at least 64, so the product's high half is used
    // and the reciprocal still fits 64 bits (total >= 2 here: a 1 x 1 source is copied).
    const std::uint64_t total = static_cast<std::uint64_t>(sw) * static_cast<std::uint64_t>(sourceHeight);
    half_ = total / 2;
    const int numeratorBits = BitWidth(256 * total);  // numerators stay below 255.5 * total
    const int s = std::max(64, numeratorBits + BitWidth(total - 1));
    const unsigned __int128 power = static_cast<unsigned __int128>(1) << s;
    reciprocal_ = static_cast<std::uint64_t>((power + total - 1) / total);
    shift_ = s - 64;
}

void ScaleToFit::Accumulate(const std::uint8_t* row, std::uint32_t weight) {
    const std::size_t n = columnSums_.size();
    std::uint32_t* sums = columnSums_.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen samples at a time: widen to 16 bits, multiply (weight and sample fit 16 bits, the
    // product is joined from its low and high halves) and add to the 32-bit sums.
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i halves[2] = {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
        for (int h = 0; h < 2; ++h) {
            const __m128i lo = _mm_mullo_epi16(halves[h], w);
            const __m128i hi = _mm_mulhi_epu16(halves[h], w);
            __m128i* out = reinterpret_cast<__m128i*>(sums + i + 8 * h);
            _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), _mm_unpacklo_epi16(lo, hi)));
            _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), _mm_unpackhi_epi16(lo, hi)));
        }
    }
#endif
    for (; i < n; ++i) sums[i] += weight * row[i];
}

namespace {

// Sums the column sums of one target row under each target column, for C components, walking
// the source columns once with the running sums in registers, and divides.
template <int C>
void AverageColumns(const std::uint32_t* sums, const ColumnSplit* columns, int sourceWidth,
                    std::uint64_t columnWidth, std::uint64_t half, std::uint64_t reciprocal, int shift,
                    std::uint8_t* dst) {
    std::uint64_t acc[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) acc[c] = half;
    for (int i = 0; i < sourceWidth; ++i, sums += C) {
        const std::uint64_t a = columns[i].weight;
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) acc[c] += a * sums[c];
        if (!columns[i].closes) continue;
        const std::uint64_t b = columnWidth - a;
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            const auto high = static_cast<std::uint64_t>((static_cast<unsigned __int128>(acc[c]) * reciprocal) >> 64);
            dst[c] = static_cast<std::uint8_t>(high >> shift);
            acc[c] = half + b * sums[c];
        }
        dst += C;
    }
}

}  // namespace

void ScaleToFit::EmitRow(int targetRow) {
    std::uint8_t* dst = out_->row(targetRow);
    const std::uint32_t* sums = columnSums_.data();
    const ColumnSplit* columns = columns_.data();
    const auto width = static_cast<std::uint64_t>(targetWidth_);
    switch (components_) {
        case 1: AverageColumns<1>(sums, columns, sourceWidth_, width, half_, reciprocal_, shift_, dst); break;
        case 3: AverageColumns<3>(sums, columns, sourceWidth_, width, half_, reciprocal_, shift_, dst); break;
        case 4: AverageColumns<4>(sums, columns, sourceWidth_, width, half_, reciprocal_, shift_, dst); break;
        default: AverageColumns<2>(sums, columns, sourceWidth_, width, half_, reciprocal_, shift_, dst); break;
    }
    std::memset(columnSums_.data(), 0, columnSums_.size() * sizeof columnSums_[0]);
}

void ScaleToFit::AddRow(const std::uint8_t* row) {
    if (sourceRow_ >= sourceHeight_) return;
    if (copy_) {
        std::memcpy(out_->row(sourceRow_), row, out_->stride());
        ++sourceRow_;
        return;
    }
    // A source row adds to at most two target rows: the target is never taller than the source.
    const long long th = targetHeight_, sh = sourceHeight_;
    const long long begin = sourceRow_ * th, end = begin + th;
    const long long boundary = (currentTarget_ + 1) * sh;
    if (end <= boundary) {
        Accumulate(row, static_cast<std::uint32_t>(th));
        if (end == boundary) EmitRow(currentTarget_++);
    } else {
        Accumulate(row, static_cast<std::uint32_t>(boundary - begin));
        EmitRow(currentTarget_++);
        Accumulate(row, static_cast<std::uint32_t>(end - boundary));
    }
    ++sourceRow_;
}

}  // namespace zentavo
