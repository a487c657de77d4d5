// The scaler's kernels in plain C++: any processor, and the reference the others must match.
#include "scale/scale_kernels.h"

namespace zentavo {
namespace {

void AddTwoRowsPortable(bool store, const std::uint8_t* a, std::uint32_t weightA, const std::uint8_t* b,
                        std::uint32_t weightB, std::uint32_t* sums, std::size_t n) {
    if (store) {
        for (std::size_t i = 0; i < n; ++i) sums[i] = weightA * a[i] + weightB * b[i];
    } else {
        for (std::size_t i = 0; i < n; ++i) sums[i] += weightA * a[i] + weightB * b[i];
    }
}

void AddRowPortable(bool store, const std::uint8_t* row, std::uint32_t weight, std::uint32_t* sums,
                    std::size_t n) {
    if (store) {
        for (std::size_t i = 0; i < n; ++i) sums[i] = weight * row[i];
    } else {
        for (std::size_t i = 0; i < n; ++i) sums[i] += weight * row[i];
    }
}

// Sums the column sums under each target column, for C components, and divides exactly in 64-bit
// integers. kTaps > 0 fixes the number of taps at compile time (fully unrolled), 0 takes the plan's.
template <int C, int kTaps>
void AverageColumns(const ColumnPlan& plan, const std::uint32_t* sums, std::uint8_t* dst) {
    const int taps = kTaps > 0 ? kTaps : plan.taps;
    const std::uint32_t* weights = plan.weights;
    for (int t = 0; t < plan.targetWidth; ++t, dst += C, weights += taps) {
        const std::uint32_t* column = sums + std::size_t(plan.firsts[t]) * C;
        std::uint64_t acc[C];
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) acc[c] = plan.divisor.half;
#pragma GCC unroll 8
        for (int k = 0; k < taps; ++k) {
            const std::uint64_t w = weights[k];
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) acc[c] += w * column[k * C + c];
        }
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            const auto high = static_cast<std::uint64_t>((static_cast<unsigned __int128>(acc[c]) * plan.divisor.reciprocal) >> 64);
            dst[c] = static_cast<std::uint8_t>(high >> plan.divisor.shift);
        }
    }
}

template <int C>
ColumnPassFn AverageFor(int taps) {
    return ByTaps(taps, [](auto k) -> ColumnPassFn { return AverageColumns<C, decltype(k)::value>; });
}

}  // namespace

ColumnPass PortableColumnPass(int components, int taps) {
    switch (components) {
        case 1: return {AverageFor<1>(taps), 0};
        case 3: return {AverageFor<3>(taps), 0};
        case 4: return {AverageFor<4>(taps), 0};
        default: return {AverageFor<2>(taps), 0};
    }
}

const ScaleKernels kPortableScaleKernels{KernelSet::kPortable, "portable", AddTwoRowsPortable, AddRowPortable,
                                         PortableColumnPass};

}  // namespace zentavo
