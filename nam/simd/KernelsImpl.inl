// The kernels of one row, written once over GCC/clang vector types of
// GRIVO_SIMD_LANES floats; each kernels_*.cpp includes this with its own
// lane count, namespace and target flags. Everything here has internal
// linkage or lives in the row's own namespace, so no two rows share a symbol.
//
// Every frame and every element goes through the same vector arithmetic,
// whatever its position in a block: short runs are padded, never finished
// by a scalar loop that would round differently.

#include "nam/simd/Kernels.h"

// The instruction set's own min and max: the compiler turns a vector
// select into a compare and a blend. Its functions are always inlined and
// never emitted out of line, so no row's code can reach another row.
#include <immintrin.h>

#ifndef GRIVO_SIMD_LANES
 #error "define GRIVO_SIMD_LANES, GRIVO_SIMD_NAMESPACE, GRIVO_SIMD_ROW and GRIVO_SIMD_NAME first"
#endif

namespace nam::simd::GRIVO_SIMD_NAMESPACE
{
namespace
{
#include "nam/simd/Activations.inl"
#include "nam/simd/Lstm.inl"
#include "nam/simd/WaveNet.inl"

void quotientKernel (const float* n, const float* d, float* q, long size)
{
    long i = 0;
    for (; i + L <= size; i += L)
        store (q + i, quotient (load (n + i), load (d + i)));
    if (i < size)
    {
        float tailN[L] = {}, tailD[L], tailQ[L];
        for (int k = 0; k < L; ++k)
            tailD[k] = 1.0f;
        __builtin_memcpy (tailN, n + i, static_cast<unsigned long> (size - i) * sizeof (float));
        __builtin_memcpy (tailD, d + i, static_cast<unsigned long> (size - i) * sizeof (float));
        store (tailQ, quotient (load (tailN), load (tailD)));
        __builtin_memcpy (q + i, tailQ, static_cast<unsigned long> (size - i) * sizeof (float));
    }
}

double multiplyAddLoop (long rounds, float* sink)
{
    constexpr int chains = 12;
    vf acc[chains];
    for (int c = 0; c < chains; ++c)
        acc[c] = splat (0.001f * static_cast<float> (c));
    const vf m = splat (0.9999f), a = splat (0.0001f);
    for (long r = 0; r < rounds; ++r)
        for (int c = 0; c < chains; ++c)
            acc[c] = acc[c] * m + a;
    vf sum = acc[0];
    for (int c = 1; c < chains; ++c)
        sum += acc[c];
    *sink = sum[0];
    return static_cast<double> (rounds) * chains * L;
}
} // namespace

extern const Kernels kRow;
const Kernels kRow { Row::GRIVO_SIMD_ROW, GRIVO_SIMD_NAME, L,        tanhKernel, sigmoidKernel, siluKernel, quotientKernel, lstmCellKernel,
                     kByUnitVector,       lstmFramesKernel, a2Piece3,        a2Piece8,        dilatedPiece,        multiplyAddLoop };

} // namespace nam::simd::GRIVO_SIMD_NAMESPACE