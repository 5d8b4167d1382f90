// The row every x86-64 processor runs: SSE2, four floats per vector.
#define GRIVO_SIMD_LANES 4
#define GRIVO_SIMD_NAMESPACE baseline
#define GRIVO_SIMD_ROW Baseline
#define GRIVO_SIMD_NAME "baseline"
#include "nam/simd/KernelsImpl.inl"
