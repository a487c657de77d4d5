#include "scale/scale_kernels.h"

#include <algorithm>
#include <cstdlib>

namespace zentavo {
namespace {

int BitWidth(std::uint64_t v) {
    int bits = 0;
    while (v != 0) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

bool ProcessorHas(KernelSet set) {
    switch (set) {
        case KernelSet::kPortable: return true;
#if defined(__x86_64__) && defined(__GNUC__)
        // Both check the operating system too: AVX2 needs it to save the 256-bit registers.
        case KernelSet::kSse2: return __builtin_cpu_supports("sse2");
        case KernelSet::kAvx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
        default: return false;
    }
}

KernelSet BestKernelSet() {
    for (KernelSet set : {KernelSet::kAvx2, KernelSet::kSse2})
        if (ScaleKernelsOf(set) != nullptr) return set;
    return KernelSet::kPortable;
}

}  // namespace

// Division by the invariant total as a multiply and shift: with n below 2^N and
// s >= N + ceil(log2 total), reciprocal = ceil(2^s / total) gives floor(n / total) exactly (the
// error stays below 1 / total). s is at least 64, so the product's high half is used and the
// reciprocal still fits 64 bits (total >= 2).
ColumnDivisor DivisorFor(std::uint64_t total) {
    const int numeratorBits = BitWidth(256 * total);  // numerators stay below 255.5 * total
    const int s = std::max(64, numeratorBits + BitWidth(total - 1));
    const unsigned __int128 power = static_cast<unsigned __int128>(1) << s;
    return {total / 2, static_cast<std::uint64_t>((power + total - 1) / total), s - 64,
            1.0 / static_cast<double>(total)};
}

const ScaleKernels* ScaleKernelsOf(KernelSet which) {
    const ScaleKernels* built = which == KernelSet::kAvx2   ? kAvx2ScaleKernels
                                : which == KernelSet::kSse2 ? kSse2ScaleKernels
                                                            : &kPortableScaleKernels;
    return built != nullptr && ProcessorHas(which) ? built : nullptr;
}

KernelSet ChooseKernelSet(std::string_view request, KernelSet best) {
    for (KernelSet set : {KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2}) {
        const char* name = set == KernelSet::kAvx2 ? "avx2" : set == KernelSet::kSse2 ? "sse2" : "portable";
        if (request == name) return set <= best ? set : best;
    }
    return best;
}

const ScaleKernels& ActiveScaleKernels() {
    // Once: the whole run (and what --version names) uses one set, whatever the environment does later.
    static const ScaleKernels& active = [] {
        const char* request = std::getenv("ZENTAVO_SIMD");
        return *ScaleKernelsOf(ChooseKernelSet(request != nullptr ? request : "", BestKernelSet()));
    }();
    return active;
}

}  // namespace zentavo
