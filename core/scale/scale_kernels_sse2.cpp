// The scaler's row pass in SSE2 (every x86-64 processor); the column pass stays plain C.
#include "scale/scale_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace zentavo {
namespace {

template <bool kStore>
void AccumulateRow(const std::uint8_t* row, std::uint32_t weight, std::uint32_t* sums, std::size_t n) {
    std::size_t i = 0;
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
    for (; i < n; ++i) sums[i] = (kStore ? 0 : sums[i]) + weight * row[i];
}

template <bool kStore>
void AccumulateTwoRows(const std::uint8_t* a, std::uint32_t weightA, const std::uint8_t* b,
                       std::uint32_t weightB, std::uint32_t* sums, std::size_t n) {
    std::size_t i = 0;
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
    for (; i < n; ++i) sums[i] = (kStore ? 0 : sums[i]) + weightA * a[i] + weightB * b[i];
}

void AddTwoRowsSse2(bool store, const std::uint8_t* a, std::uint32_t weightA, const std::uint8_t* b,
                    std::uint32_t weightB, std::uint32_t* sums, std::size_t n) {
    store ? AccumulateTwoRows<true>(a, weightA, b, weightB, sums, n)
          : AccumulateTwoRows<false>(a, weightA, b, weightB, sums, n);
}

const ScaleKernels kTable{KernelSet::kSse2, "sse2", AddTwoRowsSse2, AddRowSse2, PortableColumnPass};

}  // namespace

void AddRowSse2(bool store, const std::uint8_t* row, std::uint32_t weight, std::uint32_t* sums, std::size_t n) {
    store ? AccumulateRow<true>(row, weight, sums, n) : AccumulateRow<false>(row, weight, sums, n);
}

const ScaleKernels* const kSse2ScaleKernels = &kTable;

}  // namespace zentavo

#else

namespace zentavo {
const ScaleKernels* const kSse2ScaleKernels = nullptr;
}  // namespace zentavo

#endif
