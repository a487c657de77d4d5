// The scaler's kernels in AVX2 and FMA. This file is built with -mavx2 -mfma and only runs once the
// processor is known to have both: it keeps to intrinsics and plain loops, since an inline function
// of a library header instantiated here could be the copy the linker keeps for the whole program.
#include "scale/scale_kernels.h"

// ZENTAVO_NO_AVX2 builds without these kernels.
#if defined(__AVX2__) && defined(__FMA__) && !defined(ZENTAVO_NO_AVX2)
#include <immintrin.h>

#include <cstring>

namespace zentavo {
namespace {

// The two-row pass in 256-bit registers: sixteen samples of each row per step.
template <bool kStore>
void AccumulateTwoRows(const std::uint8_t* a, std::uint32_t weightA, const std::uint8_t* b, std::uint32_t weightB,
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

void AddTwoRowsAvx2(bool store, const std::uint8_t* a, std::uint32_t weightA, const std::uint8_t* b,
                    std::uint32_t weightB, std::uint32_t* sums, std::size_t n) {
    store ? AccumulateTwoRows<true>(a, weightA, b, weightB, sums, n)
          : AccumulateTwoRows<false>(a, weightA, b, weightB, sums, n);
}

// The column pass for three or four components, one target pixel per step in four double lanes
// (the fourth unused with three). Exact: samples, weights, products and sums are integers below
// 2^53, and the quotient q = n / total is below 256 with total below 2^32, so the rounded
// n * (1 / total) is within 2^-44 of q; adding 2^-40 and truncating gives floor(q) (a fraction is
// at least 2^-32). Weights: `taps` doubles a target column.
template <int C, int kTaps>
void AverageColumns(const ColumnPlan& plan, const std::uint32_t* sums, std::uint8_t* dst) {
    static_assert(C == 3 || C == 4);
    const int taps = kTaps > 0 ? kTaps : plan.taps;
    const int targetWidth = plan.targetWidth;
    const double* weights = plan.wideWeights;
    const __m256d half = _mm256_set1_pd(static_cast<double>(plan.divisor.half));
    const __m256d r = _mm256_set1_pd(plan.divisor.reciprocalWide);
    const __m256d nudge = _mm256_set1_pd(0x1p-40);
    for (int t = 0; t < targetWidth; ++t, dst += C, weights += taps) {
        // Four sums from each tap's first component on: the padding columns keep the fourth in
        // bounds at the right edge.
        const std::uint32_t* column = sums + std::size_t(plan.firsts[t]) * C;
        __m256d acc = half;
#pragma GCC unroll 8
        for (int k = 0; k < taps; ++k) {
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

// The column pass for one component with at most four taps: four target pixels per step, each the
// dot product of four sums with its four weights (exact as above). Weights: four doubles a target
// column.
void AverageGrey(const ColumnPlan& plan, const std::uint32_t* sums, std::uint8_t* dst) {
    const int targetWidth = plan.targetWidth;
    const std::uint32_t* firsts = plan.firsts;
    const double* weights = plan.wideWeights;
    const __m256d h = _mm256_set1_pd(static_cast<double>(plan.divisor.half));
    const __m256d r = _mm256_set1_pd(plan.divisor.reciprocalWide);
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
    const double half = static_cast<double>(plan.divisor.half);
    for (; t < targetWidth; ++t, weights += 4, ++dst) {
        const std::uint32_t* column = sums + firsts[t];
        double acc = half;
        for (int k = 0; k < 4; ++k) acc += weights[k] * column[k];
        *dst = static_cast<std::uint8_t>(static_cast<int>(acc * plan.divisor.reciprocalWide + 0x1p-40));
    }
}

template <int C>
ColumnPassFn AverageFor(int taps) {
    return ByTaps(taps, [](auto k) -> ColumnPassFn { return AverageColumns<C, decltype(k)::value>; });
}

ColumnPass Avx2ColumnPass(int components, int taps) {
    switch (components) {
        case 1:
            // The grey pass sums four taps a target column.
            if (taps <= 4) return {AverageGrey, 4};
            break;
        case 3: return {AverageFor<3>(taps), taps};
        case 4: return {AverageFor<4>(taps), taps};
    }
    return PortableColumnPass(components, taps);
}

// Single rows (weights of 2^15 and more, rare) keep the SSE2 pass.
const ScaleKernels kTable{KernelSet::kAvx2, "avx2", AddTwoRowsAvx2, AddRowSse2, Avx2ColumnPass};

}  // namespace

const ScaleKernels* const kAvx2ScaleKernels = &kTable;

}  // namespace zentavo

#else

namespace zentavo {
const ScaleKernels* const kAvx2ScaleKernels = nullptr;
}  // namespace zentavo

#endif
