#include <atomic>
#include <initializer_list>

#include "nam/simd/Kernels.h"

// The rows are built for x86-64 by GCC or clang with per-file target flags
// (CMakeLists.txt sets GRIVO_SIMD_ROWS when it does); elsewhere only the
// portable row exists.
namespace nam::simd
{
namespace baseline { extern const Kernels kRow; }
#if defined(GRIVO_SIMD_ROWS)
namespace avx2 { extern const Kernels kRow; }
namespace avx512 { extern const Kernels kRow; }
#endif

namespace
{
bool runs (Row row)
{
#if defined(GRIVO_SIMD_ROWS)
    __builtin_cpu_init(); // idempotent; lets a static initialiser ask too
#endif
    switch (row)
    {
        case Row::Baseline: return true;
#if defined(GRIVO_SIMD_ROWS)
        // The processor's flags as the operating system enables them (the
        // compiler's runtime checks that the vector state is saved).
        case Row::Avx2: return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        case Row::Avx512: return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
        default: return false;
#endif
    }
    return false;
}

std::atomic<const Kernels*> best { nullptr };
std::atomic<const Kernels*> chosen { nullptr };
} // namespace

const Kernels* kernels_for (Row row)
{
    if (! runs (row))
        return nullptr;
    switch (row)
    {
        case Row::Baseline: return &baseline::kRow;
#if defined(GRIVO_SIMD_ROWS)
        case Row::Avx2: return &avx2::kRow;
        case Row::Avx512: return &avx512::kRow;
#else
        default: return nullptr;
#endif
    }
    return nullptr;
}

// Found without a lock or a guarded static, so that an audio callback may
// be the first to ask; looking twice finds the same row.
const Kernels& best_kernels()
{
    const Kernels* k = best.load (std::memory_order_acquire);
    if (k == nullptr)
    {
        k = &baseline::kRow;
        for (Row row : { Row::Avx512, Row::Avx2 })
            if (const Kernels* available = kernels_for (row))
            {
                k = available;
                break;
            }
        best.store (k, std::memory_order_release);
    }
    return *k;
}

int lstm_rows (const Kernels& kernels, int hidden_size)
{
    const int L = kernels.lanes;
    return kernels.lstm_by_unit_vector ? 4 * ((hidden_size + L - 1) / L) * L : (4 * hidden_size + L - 1) / L * L;
}

int lstm_gate_row (const Kernels& kernels, int hidden_size, int gate, int unit)
{
    const int L = kernels.lanes;
    return kernels.lstm_by_unit_vector ? (unit / L * 4 + gate) * L + unit % L : gate * hidden_size + unit;
}

bool dilated_channels_supported (int channels)
{
    // The instantiations of the rows' layer kernels (WaveNet.inl).
    for (int c : { 2, 4, 6, 8, 12, 16 })
        if (channels == c)
            return true;
    return false;
}

const Kernels& active_kernels()
{
    const Kernels* k = chosen.load (std::memory_order_acquire);
    return k != nullptr ? *k : best_kernels();
}

void use_kernels (const Kernels* kernels)
{
    chosen.store (kernels, std::memory_order_release);
}

} // namespace nam::simd
