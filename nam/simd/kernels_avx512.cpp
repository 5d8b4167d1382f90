// Sixteen floats per vector and 32 vector registers; built with -mavx512f
// (see CMakeLists.txt) and only called where the processor has it.
#if defined(__x86_64__) && defined(__AVX512F__) && defined(__FMA__)
 #define GRIVO_SIMD_LANES 16
 #define GRIVO_SIMD_NAMESPACE avx512
 #define GRIVO_SIMD_ROW Avx512
 #define GRIVO_SIMD_NAME "avx512"
 #include "nam/simd/KernelsImpl.inl"
#endif
