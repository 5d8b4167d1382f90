#pragma once

#include <atomic>
#include <initializer_list>

// The pedals' block code built three times, for the baseline every x86-64
// processor runs, for AVX2 and for AVX-512, and chosen at run time. The
// clippers' loops of roots, powers and divisions are what gains: wider
// vectors take more samples per instruction. Each level gives the same
// samples to the bit: the wider forms only lay the same operations side by
// side (the pedal sources are built without contracting products into fused
// multiply-adds, which the AVX-512 form would otherwise do).
//
// A pedal type takes part by giving its block body as an inline member
// runBlock() and calling runBlockAtLevel() from processBlock(). The clones
// are templates with their own names and target attributes, flattened so
// that the whole body is compiled for the wider set inside them; the inline
// functions they call are emitted, where not inlined, for the baseline only.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(_M_X64))
 #define GRIVO_BLOCK_LEVELS 1
#else
 #define GRIVO_BLOCK_LEVELS 0
#endif

namespace amp
{

enum class BlockLevel : int
{
    baseline = 0,
    avx2 = 1,
    avx512 = 2
};

// Whether this processor (and its operating system, which must save the
// wider registers) runs a level.
inline bool blockLevelRuns (BlockLevel level) noexcept
{
#if GRIVO_BLOCK_LEVELS
    __builtin_cpu_init(); // idempotent; lets a static initialiser ask too
    switch (level)
    {
        case BlockLevel::baseline: return true;
        case BlockLevel::avx2: return __builtin_cpu_supports ("avx2");
        case BlockLevel::avx512:
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                   && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw");
    }
    return false;
#else
    return level == BlockLevel::baseline;
#endif
}

namespace detail
{
    // -1 until first asked; read without a lock, so that an audio callback
    // may be the first to ask (asking twice finds the same level).
    inline std::atomic<int> chosenBlockLevel { -1 };
} // namespace detail

// The widest level this processor runs.
inline BlockLevel bestBlockLevel() noexcept
{
    for (BlockLevel level : { BlockLevel::avx512, BlockLevel::avx2 })
        if (blockLevelRuns (level))
            return level;
    return BlockLevel::baseline;
}

// The level the pedals run at: the best one, unless a test chose another.
inline BlockLevel blockLevel() noexcept
{
    int level = detail::chosenBlockLevel.load (std::memory_order_relaxed);
    if (level < 0)
    {
        level = (int) bestBlockLevel();
        detail::chosenBlockLevel.store (level, std::memory_order_relaxed);
    }
    return (BlockLevel) level;
}

// For tests: runs the pedals at a level; false (and nothing changed) when the
// processor lacks it.
inline bool setBlockLevel (BlockLevel level) noexcept
{
    if (! blockLevelRuns (level))
        return false;
    detail::chosenBlockLevel.store ((int) level, std::memory_order_relaxed);
    return true;
}

#if GRIVO_BLOCK_LEVELS
template <typename P>
__attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw"), flatten))
void runBlockAvx512 (P& pedal, float* samples, int n) noexcept
{
    pedal.runBlock (samples, n);
}

template <typename P>
__attribute__ ((target ("avx2"), flatten))
void runBlockAvx2 (P& pedal, float* samples, int n) noexcept
{
    pedal.runBlock (samples, n);
}
#endif

// pedal.runBlock (samples, n) at the chosen level.
template <typename P>
inline void runBlockAtLevel (P& pedal, float* samples, int n) noexcept
{
#if GRIVO_BLOCK_LEVELS
    switch (blockLevel())
    {
        case BlockLevel::avx512: return runBlockAvx512 (pedal, samples, n);
        case BlockLevel::avx2: return runBlockAvx2 (pedal, samples, n);
        case BlockLevel::baseline: break;
    }
#endif
    pedal.runBlock (samples, n);
}

} // namespace amp
