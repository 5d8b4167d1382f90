// Eight floats per vector with fused multiply-add; built with -mavx2 -mfma
// (see CMakeLists.txt) and only called where the processor has both.
#if defined(__x86_64__) && defined(__AVX2__) && defined(__FMA__)
 #define GRIVO_SIMD_LANES 8
 #define GRIVO_SIMD_NAMESPACE avx2
 #define GRIVO_SIMD_ROW Avx2
 #define GRIVO_SIMD_NAME "avx2"
 #include "nam/simd/KernelsImpl.inl"
#endif
