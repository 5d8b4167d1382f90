#pragma once

#include "amp/pedals/BlockLevels.h"

namespace amp
{

// A model's stages are defined in its own source, so the sub-block that the
// circuit compiles for the wider instruction set calls their baseline forms.
// A model's stage runs stage () through here to be compiled for AVX2 where
// the processor has it: the same operations in the same order (products are
// not fused), so the same samples at every level.
#if GRIVO_BLOCK_LEVELS
template <typename Stage>
__attribute__ ((target ("avx2"), flatten, noinline)) void runStageAvx2 (Stage& stage) noexcept
{
    stage();
}
#endif

template <typename Stage>
inline void runStageAtLevel (Stage&& stage) noexcept
{
#if GRIVO_BLOCK_LEVELS
    if (blockLevel() != BlockLevel::baseline)
        return runStageAvx2 (stage);
#endif
    stage();
}

} // namespace amp
