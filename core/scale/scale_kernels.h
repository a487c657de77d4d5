// The inner loops of ScaleToFit, one set per instruction set, chosen once at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace zentavo {

// Ordered: each set needs what the ones before it need (on x86-64 every processor has SSE2).
enum class KernelSet { kPortable, kSse2, kAvx2 };

// Division of the column sums by the sum of the weights of one target pixel (the total).
struct ColumnDivisor {
    std::uint64_t half;        // total / 2, added before dividing: rounds to nearest
    std::uint64_t reciprocal;  // ((n * reciprocal) >> 64) >> shift == n / total, exactly
    int shift;
    double reciprocalWide;     // 1 / total, for the floating-point passes
};

// The divisor for a total of at least 2.
ColumnDivisor DivisorFor(std::uint64_t total);

// What the column pass of one target row reads, set up once per scaler.
struct ColumnPlan {
    int components, taps, targetWidth;
    const std::uint32_t* firsts;   // the first decoded column under each target column
    const std::uint32_t* weights;  // taps weights a target column, 0 past its last decoded column
    const double* wideWeights;     // for a floating-point pass: the weights as doubles, `wideStride`
                                   // a target column (see ColumnPass), zeros past the taps
    ColumnDivisor divisor;
};

// Averages one target row: sums holds the weighted column sums of its decoded rows
// (components interleaved), followed by at least max(taps, 4) zero columns; writes targetWidth
// pixels to dst and not a byte more.
using ColumnPassFn = void (*)(const ColumnPlan& plan, const std::uint32_t* sums, std::uint8_t* dst);

struct ColumnPass {
    ColumnPassFn average;
    int wideStride;  // doubles of ColumnPlan::wideWeights a target column; 0: not read
};

struct ScaleKernels {
    KernelSet set;
    const char* name;  // "portable", "sse2", "avx2": what ZENTAVO_SIMD takes
    // sums[i] (+)= weightA * a[i] + weightB * b[i] for n samples, both weights below 2^15;
    // `store` starts the sums afresh instead of adding.
    void (*addTwoRows)(bool store, const std::uint8_t* a, std::uint32_t weightA, const std::uint8_t* b,
                       std::uint32_t weightB, std::uint32_t* sums, std::size_t n);
    // sums[i] (+)= weight * row[i] for n samples, weight below 2^16.
    void (*addRow)(bool store, const std::uint8_t* row, std::uint32_t weight, std::uint32_t* sums, std::size_t n);
    // The column pass for this many components (1 to 4) and taps (at least 1).
    ColumnPass (*columnPass)(int components, int taps);
};

// The kernels every scaler uses: ZENTAVO_SIMD (read once) where this build and the processor
// have that set, else the best they have.
const ScaleKernels& ActiveScaleKernels();

// The set `which`, or nullptr when this build or the processor lacks it.
const ScaleKernels* ScaleKernelsOf(KernelSet which);

// The set a ZENTAVO_SIMD value `request` asks for where `best` allows it (every set up to the
// best is available), else `best`: an unknown or empty request also gets the best.
KernelSet ChooseKernelSet(std::string_view request, KernelSet best);

// The tables of the kernel files: nullptr where the file was built without its instruction set.
// Constant-initialised, so nothing of a file runs before the processor is known to have its set.
extern const ScaleKernels kPortableScaleKernels;
extern const ScaleKernels* const kSse2ScaleKernels;
extern const ScaleKernels* const kAvx2ScaleKernels;

// Shared by the tables: the plain C column pass and the SSE2 row pass for single rows.
ColumnPass PortableColumnPass(int components, int taps);
void AddRowSse2(bool store, const std::uint8_t* row, std::uint32_t weight, std::uint32_t* sums, std::size_t n);

// pick(std::integral_constant<int, K>) for the tap counts the column passes unroll (2 to 5), K = 0
// (any count, a loop) otherwise.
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

}  // namespace zentavo
