#include "scale_to_fit.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// ZENTAVO_NO_AVX2 builds without the AVX2 kernels (to test the others on any machine).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(ZENTAVO_NO_AVX2)
#include <immintrin.h>
#define ZENTAVO_HAVE_AVX2_KERNEL 1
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

int DecodedSide(int side, int dctScale) {
    return static_cast<int>((static_cast<long long>(side) * dctScale + 7) / 8);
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

// sums[i] (+)= weight * row[i] for n samples; kStore starts the sums afresh.
template <bool kStore>
void AccumulateRow(const std::uint8_t* row, std::uint32_t weight, std::uint32_t* sums, std::size_t n) {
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
            __m128i products[2] = {_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)};
            __m128i* out = reinterpret_cast<__m128i*>(sums + i + 8 * h);
            if (!kStore) {
                products[0] = _mm_add_epi32(products[0], _mm_loadu_si128(out));
                products[1] = _mm_add_epi32(products[1], _mm_loadu_si128(out + 1));
            }
            _mm_storeu_si128(out, products[0]);
            _mm_storeu_si128(out + 1, products[1]);
        }
    }
#endif
    for (; i < n; ++i) sums[i] = (kStore ? 0 : sums[i]) + weight * row[i];
}

// sums[i] (+)= weightA * a[i] + weightB * b[i] for n samples, both weights below 2^15; kStore
// starts the sums afresh.
template <bool kStore>
void AccumulateTwoRows(const std::uint8_t* a, std::uint32_t weightA, const std::uint8_t* b,
                       std::uint32_t weightB, std::uint32_t* sums, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Two rows in one multiply-add: samples interleaved in 16-bit pairs (a, b) times (weightA,
    // weightB) give a * weightA + b * weightB in 32 bits (below 2^31: signed is safe).
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi32(static_cast<int>(weightA | (weightB << 16)));
    for (; i + 16 <= n; i += 16) {
        const __m128i rowA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i rowB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i pairs[2] = {_mm_unpacklo_epi8(rowA, rowB), _mm_unpackhi_epi8(rowA, rowB)};
        __m128i* out = reinterpret_cast<__m128i*>(sums + i);
        for (int h = 0; h < 2; ++h) {
            __m128i products[2] = {_mm_madd_epi16(_mm_unpacklo_epi8(pairs[h], zero), w),
                                   _mm_madd_epi16(_mm_unpackhi_epi8(pairs[h], zero), w)};
            if (!kStore) {
                products[0] = _mm_add_epi32(products[0], _mm_loadu_si128(out + 2 * h));
                products[1] = _mm_add_epi32(products[1], _mm_loadu_si128(out + 2 * h + 1));
            }
            _mm_storeu_si128(out + 2 * h, products[0]);
            _mm_storeu_si128(out + 2 * h + 1, products[1]);
        }
    }
#endif
    for (; i < n; ++i) sums[i] = (kStore ? 0 : sums[i]) + weightA * a[i] + weightB * b[i];
}

#if defined(ZENTAVO_HAVE_AVX2_KERNEL)
// AccumulateTwoRows in 256-bit registers: sixteen samples of each row per step.
template <bool kStore>
__attribute__((target("avx2"))) void AccumulateTwoRowsAvx2(const std::uint8_t* a, std::uint32_t weightA,
                                                           const std::uint8_t* b, std::uint32_t weightB,
                                                           std::uint32_t* sums, std::size_t n) {
    std::size_t i = 0;
    const __m256i w = _mm256_set1_epi32(static_cast<int>(weightA | (weightB << 16)));
    for (; i + 16 <= n; i += 16) {
        const __m256i rowA = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
        const __m256i rowB = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        // Within each 128-bit lane: samples 0-3 and 8-11 from the low interleave, 4-7 and 12-15
        // from the high one.
        const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(rowA, rowB), w);
        const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(rowA, rowB), w);
        __m256i products[2] = {_mm256_permute2x128_si256(low, high, 0x20), _mm256_permute2x128_si256(low, high, 0x31)};
        __m256i* out = reinterpret_cast<__m256i*>(sums + i);
        if (!kStore) {
            products[0] = _mm256_add_epi32(products[0], _mm256_loadu_si256(out));
            products[1] = _mm256_add_epi32(products[1], _mm256_loadu_si256(out + 1));
        }
        _mm256_storeu_si256(out, products[0]);
        _mm256_storeu_si256(out + 1, products[1]);
    }
    for (; i < n; ++i) sums[i] = (kStore ? 0 : sums[i]) + weightA * a[i] + weightB * b[i];
}
#endif

// Adds weightA * a + weightB * b to the n sums (or stores it, with `store`), both weights below
// 2^15, with the widest kernel the processor has.
void AddTwoRows(bool store, const std::uint8_t* a, std::uint32_t weightA, const std::uint8_t* b,
                std::uint32_t weightB, std::uint32_t* sums, std::size_t n) {
#if defined(ZENTAVO_HAVE_AVX2_KERNEL)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        store ? AccumulateTwoRowsAvx2<true>(a, weightA, b, weightB, sums, n)
              : AccumulateTwoRowsAvx2<false>(a, weightA, b, weightB, sums, n);
        return;
    }
#endif
    store ? AccumulateTwoRows<true>(a, weightA, b, weightB, sums, n)
          : AccumulateTwoRows<false>(a, weightA, b, weightB, sums, n);
}

}  // namespace

// Positions are measured in whole units: a decoded sample of s source units is s * targetWidth
// units wide and a target column sourceWidth units (likewise for rows), so every overlap is a whole
// number, the weights of one target pixel add up to sourceWidth * sourceHeight (in source units),
// and the average is exact. Rows are summed first, in one pass over each decoded row (weights up to
// 8/M * targetHeight, which the two-fold rule keeps within 16 bits; sums up to 255 * sourceHeight:
// 32 bits suffice); the columns once per finished target row (64 bits).
ScaleToFit::ScaleToFit(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight,
                       int components, Picture* out, int dctScale)
    : decodedWidth_(DecodedSide(sourceWidth, dctScale)),
      decodedHeight_(DecodedSide(sourceHeight, dctScale)), targetWidth_(targetWidth),
      targetHeight_(targetHeight), components_(components), across_(AxisOf(sourceWidth, dctScale)),
      down_(AxisOf(sourceHeight, dctScale)), out_(out),
      copy_(decodedWidth_ == targetWidth && decodedHeight_ == targetHeight) {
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
    // Zero columns past the right edge: the last taps and the four-sum loads of the AVX2 pass read them.
    columnSums_.assign((std::size_t(decodedWidth_) + std::max(taps_, 4)) * components, 0);
    pending_.resize(std::size_t(decodedWidth_) * components);

    // Division by the invariant total as a multiply and shift: with n below 2^N and
    // s >= N + ceil(log2 total), reciprocal = ceil(2^s / total) gives floor(n / total) exactly
    // (the error stays below 1 / total). s is at least 64, so the product's high half is used
    // and the reciprocal still fits 64 bits (total >= 2 here: a 1 x 1 source is copied).
    const std::uint64_t total = static_cast<std::uint64_t>(sw) * static_cast<std::uint64_t>(down_.length);
    half_ = total / 2;
    const int numeratorBits = BitWidth(256 * total);  // numerators stay below 255.5 * total
    const int s = std::max(64, numeratorBits + BitWidth(total - 1));
    const unsigned __int128 power = static_cast<unsigned __int128>(1) << s;
    reciprocal_ = static_cast<std::uint64_t>((power + total - 1) / total);
    shift_ = s - 64;
#if defined(ZENTAVO_HAVE_AVX2_KERNEL)
    wide_ = (components == 3 || components == 4 || (components == 1 && taps_ <= 4)) &&
            __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (wide_ && components == 1) {
        // Four weights a target column, zeros past its taps: one 256-bit row each.
        tapWeightsWide_.assign(std::size_t(targetWidth) * 4, 0.0);
        for (int t = 0; t < targetWidth; ++t)
            for (int k = 0; k < taps_; ++k) tapWeightsWide_[std::size_t(t) * 4 + k] = tapWeights_[std::size_t(t) * taps_ + k];
    } else if (wide_) {
        tapWeightsWide_.assign(tapWeights_.begin(), tapWeights_.end());
    }
    if (wide_) {
        reciprocalWide_ = 1.0 / static_cast<double>(total);
    }
#endif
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
        AddTwoRows(fresh_, pending_.data(), pendingWeight_, row, weight, columnSums_.data(), pending_.size());
        fresh_ = false;
        pendingWeight_ = 0;
    }
}

void ScaleToFit::AddOne(const std::uint8_t* row, std::uint32_t weight) {
    const std::size_t n = pending_.size();
    if (weight < (1u << 15)) {
        AddTwoRows(fresh_, row, weight, row, 0, columnSums_.data(), n);
    } else if (fresh_) {
        AccumulateRow<true>(row, weight, columnSums_.data(), n);
    } else {
        AccumulateRow<false>(row, weight, columnSums_.data(), n);
    }
    fresh_ = false;
}

void ScaleToFit::FlushPending() {
    if (pendingWeight_ == 0) return;
    AddOne(pending_.data(), pendingWeight_);
    pendingWeight_ = 0;
}

namespace {

// Sums the column sums of one target row under each target column, for C components, and divides.
// kTaps > 0 fixes the number of taps at compile time (fully unrolled), 0 takes `taps`.
template <int C, int kTaps>
void AverageColumns(const std::uint32_t* sums, const std::uint32_t* firsts, const std::uint32_t* weights,
                    int taps, int targetWidth, std::uint64_t half, std::uint64_t reciprocal, int shift,
                    std::uint8_t* dst) {
    if (kTaps > 0) taps = kTaps;
    for (int t = 0; t < targetWidth; ++t, dst += C, weights += taps) {
        const std::uint32_t* column = sums + std::size_t(firsts[t]) * C;
        std::uint64_t acc[C];
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) acc[c] = half;
#pragma GCC unroll 8
        for (int k = 0; k < (kTaps > 0 ? kTaps : taps); ++k) {
            const std::uint64_t w = weights[k];
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) acc[c] += w * column[k * C + c];
        }
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            const auto high = static_cast<std::uint64_t>((static_cast<unsigned __int128>(acc[c]) * reciprocal) >> 64);
            dst[c] = static_cast<std::uint8_t>(high >> shift);
        }
    }
}

// pick(std::integral_constant<int, K>) for the tap counts the kernels unroll (2 to 5), K = 0 (any
// count, a loop) otherwise.
template <typename Pick>
auto ByTaps(int taps, Pick pick) {
    switch (taps) {
        case 2: return pick(std::integral_constant<int, 2>{});
        case 3: return pick(std::integral_constant<int, 3>{});
        case 4: return pick(std::integral_constant<int, 4>{});
        case 5: return pick(std::integral_constant<int, 5>{});
        default: return pick(std::integral_constant<int, 0>{});
    }
}

#if defined(ZENTAVO_HAVE_AVX2_KERNEL)
// The same for three or four components, one target pixel per step in four double lanes (the
// fourth unused with three). Exact: samples, weights, products and sums are integers below 2^53,
// and the quotient q = n / total is below 256 with total below 2^32, so the rounded n * (1 / total)
// is within 2^-44 of q; adding 2^-40 and truncating gives floor(q) (a fraction is at least 2^-32).
template <int C, int kTaps>
__attribute__((target("avx2,fma"))) void AverageColumnsAvx2(const std::uint32_t* sums, const std::uint32_t* firsts,
                                                              const double* weights, int taps, int targetWidth,
                                                              double half, double reciprocal, std::uint8_t* dst) {
    static_assert(C == 3 || C == 4);
    if (kTaps > 0) taps = kTaps;
    const __m256d r = _mm256_set1_pd(reciprocal);
    const __m256d nudge = _mm256_set1_pd(0x1p-40);
    for (int t = 0; t < targetWidth; ++t, dst += C, weights += taps) {
        // Four sums from each tap's first component on: the padding columns keep the fourth in
        // bounds at the right edge.
        const std::uint32_t* column = sums + std::size_t(firsts[t]) * C;
        __m256d acc = _mm256_set1_pd(half);
#pragma GCC unroll 8
        for (int k = 0; k < (kTaps > 0 ? kTaps : taps); ++k) {
            const __m256d v = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column + k * C)));
            acc = _mm256_fmadd_pd(v, _mm256_broadcast_sd(weights + k), acc);
        }
        const __m128i q = _mm256_cvttpd_epi32(_mm256_fmadd_pd(acc, r, nudge));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q, q), _mm_setzero_si128());
        const int packed = _mm_cvtsi128_si32(bytes);
        // All four bytes but at the end of the row: the fourth is the next pixel's, written next.
        if (C == 4 || t + 1 < targetWidth) {
            std::memcpy(dst, &packed, 4);
        } else {
            std::memcpy(dst, &packed, C);
        }
    }
}

// The same for one component with at most four taps: four target pixels per step, each the dot
// product of four sums with its four weights (exact as above).
__attribute__((target("avx2,fma"))) void AverageGreyAvx2(const std::uint32_t* sums, const std::uint32_t* firsts,
                                                         const double* weights, int, int targetWidth,
                                                         double half, double reciprocal, std::uint8_t* dst) {
    const __m256d h = _mm256_set1_pd(half);
    const __m256d r = _mm256_set1_pd(reciprocal);
    const __m256d nudge = _mm256_set1_pd(0x1p-40);
    int t = 0;
    for (; t + 4 <= targetWidth; t += 4, weights += 16, dst += 4) {
        __m256d p[4];
        for (int j = 0; j < 4; ++j) {
            const __m256d v = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + firsts[t + j])));
            p[j] = _mm256_mul_pd(v, _mm256_loadu_pd(weights + 4 * j));
        }
        const __m256d h01 = _mm256_hadd_pd(p[0], p[1]);  // p0 lanes 0+1, p1 lanes 0+1, p0 2+3, p1 2+3
        const __m256d h23 = _mm256_hadd_pd(p[2], p[3]);
        const __m256d sum = _mm256_add_pd(_mm256_permute2f128_pd(h01, h23, 0x20), _mm256_permute2f128_pd(h01, h23, 0x31));
        const __m128i q = _mm256_cvttpd_epi32(_mm256_fmadd_pd(_mm256_add_pd(sum, h), r, nudge));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q, q), _mm_setzero_si128());
        const int packed = _mm_cvtsi128_si32(bytes);
        std::memcpy(dst, &packed, 4);
    }
    for (; t < targetWidth; ++t, weights += 4, ++dst) {
        const std::uint32_t* column = sums + firsts[t];
        double acc = half;
        for (int k = 0; k < 4; ++k) acc += weights[k] * column[k];
        *dst = static_cast<std::uint8_t>(static_cast<int>(acc * reciprocal + 0x1p-40));
    }
}

using AverageAvx2Fn = void (*)(const std::uint32_t*, const std::uint32_t*, const double*, int, int, double, double,
                               std::uint8_t*);

template <int C>
AverageAvx2Fn AverageAvx2For(int taps) {
    return ByTaps(taps, [](auto k) -> AverageAvx2Fn { return AverageColumnsAvx2<C, decltype(k)::value>; });
}
#endif

using AverageFn = void (*)(const std::uint32_t*, const std::uint32_t*, const std::uint32_t*, int, int,
                           std::uint64_t, std::uint64_t, int, std::uint8_t*);

template <int C>
AverageFn AverageFor(int taps) {
    return ByTaps(taps, [](auto k) -> AverageFn { return AverageColumns<C, decltype(k)::value>; });
}

AverageFn AverageFor(int components, int taps) {
    switch (components) {
        case 1: return AverageFor<1>(taps);
        case 3: return AverageFor<3>(taps);
        case 4: return AverageFor<4>(taps);
        default: return AverageFor<2>(taps);
    }
}

}  // namespace

void ScaleToFit::EmitRow(int targetRow) {
    FlushPending();
#if defined(ZENTAVO_HAVE_AVX2_KERNEL)
    if (wide_) {
        const AverageAvx2Fn average = components_ == 1   ? AverageGreyAvx2
                                      : components_ == 3 ? AverageAvx2For<3>(taps_)
                                                         : AverageAvx2For<4>(taps_);
        average(
            columnSums_.data(), tapFirst_.data(), tapWeightsWide_.data(), taps_, targetWidth_,
            static_cast<double>(half_), reciprocalWide_, out_->row(targetRow));
        fresh_ = true;
        return;
    }
#endif
    AverageFor(components_, taps_)(columnSums_.data(), tapFirst_.data(), tapWeights_.data(), taps_, targetWidth_,
                                   half_, reciprocal_, shift_, out_->row(targetRow));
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
