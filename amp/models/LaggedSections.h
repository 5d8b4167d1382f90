#pragma once

#include "amp/Biquad.h"
#include "amp/pedals/BlockLevels.h"

#include <array>
#include <cstddef>
#include <utility>

#if GRIVO_BLOCK_LEVELS
#include <immintrin.h>
#endif

namespace amp
{

// K biquad sections in series over a run of samples (K from 2 to 8), each
// lane of a vector of four doubles one section: section k runs k * lag
// samples behind the first, so that at every step each section takes the
// sample that the section before it finished lag steps earlier. The
// sections' recursions then step side by side with the same instructions,
// where one after another they wait on each other's outputs and crowd the
// processor's scalar units; a chain of eight costs little more than two
// sections one after another.
//
// Each lane's arithmetic is Biquad::step's, operation for operation, on the
// float output of the section before (as run() passes it on), so the chain
// gives the same samples to the bit as the sections one after another,
// which is what runs where the processor has no AVX2. A section's input may
// be scaled by two factors first, one after the other, as a stage loop
// would multiply the float between two sections.
template <int K>
class LaggedSections
{
public:
    static_assert (K >= 2 && K <= 8, "two to eight sections");

    using Sections = std::array<Biquad*, (std::size_t) K>;

    // The input of one section, scaled by first and then by second.
    struct Scale
    {
        int section = -1;
        float first = 1.0f, second = 1.0f;
    };

    // The n samples of x through the sections in place, each section's
    // state carried on; the first section's outputs also into firstOut when
    // it is given.
    static void run (const Sections& chain, float* x, int n, Scale scale = {}, float* firstOut = nullptr)
    {
        if (n < 1)
            return;
#if GRIVO_BLOCK_LEVELS
        if (blockLevel() != BlockLevel::baseline)
        {
            runWide (chain, x, n, scale, firstOut);
            return;
        }
#endif
        for (int i = 0; i < n; ++i)
        {
            float v = x[i];
            for (int k = 0; k < K; ++k)
            {
                if (k == scale.section)
                    v = (v * scale.first) * scale.second;
                v = (float) chain[(std::size_t) k]->step ((double) v);
                if (k == 0 && firstOut != nullptr)
                    firstOut[i] = v;
            }
            x[i] = v;
        }
    }

private:
#if GRIVO_BLOCK_LEVELS
    static constexpr std::size_t vectors = (K + 3) / 4;
    // Steps between a section and the next: the longest wait of a step,
    // from a section's input through its output to the next section's input
    // (a product, a sum, two conversions and a shuffle), is about four times
    // the wait of a section's own state (a product and a difference). Two
    // vectors' work fills the time of three such steps.
    static constexpr int lag = vectors == 1 ? 4 : 3;
    static constexpr std::size_t lagSteps = (std::size_t) lag;
    static constexpr int behind = (K - 1) * lag;   // steps from a sample's first section to its last

    struct Lanes
    {
        __m256d b0[vectors], k1[vectors], k2[vectors], a1[vectors], a2[vectors];
        __m256d s1[vectors], s2[vectors];
        __m256d start1[vectors], start2[vectors];   // the states the run began with
        __m256d end1[vectors], end2[vectors];       // each lane's states after its last sample
        __m128 first[vectors], second[vectors];
        __m128 out[vectors][lagSteps];  // each vector's float outputs of the last lag steps
    };

    // All bits set in lane j of entry j.
    __attribute__ ((target ("avx2"), always_inline)) static inline __m256d lane (int j)
    {
        alignas (32) static const long long masks[4][4] { { -1, 0, 0, 0 }, { 0, -1, 0, 0 }, { 0, 0, -1, 0 }, { 0, 0, 0, -1 } };
        return _mm256_castsi256_pd (_mm256_load_si256 (reinterpret_cast<const __m256i*> (masks[j])));
    }

    __attribute__ ((target ("avx2"))) static void runWide (const Sections& chain, float* x, int n, Scale scale, float* firstOut)
    {
        alignas (32) double c[7][4 * vectors];
        alignas (16) float f[2][4 * vectors];
        for (std::size_t k = 0; k < 4 * vectors; ++k)
        {
            const bool real = k < (std::size_t) K;
            const Biquad& s = *chain[real ? k : 0];
            // A lane past the last section passes its input on.
            c[0][k] = real ? s.b0 : 1.0;
            c[1][k] = real ? s.k1 : 0.0;
            c[2][k] = real ? s.k2 : 0.0;
            c[3][k] = real ? s.a1 : 0.0;
            c[4][k] = real ? s.a2 : 0.0;
            c[5][k] = real ? s.s1 : 0.0;
            c[6][k] = real ? s.s2 : 0.0;
            const bool scaled = (int) k == scale.section;
            f[0][k] = scaled ? scale.first : 1.0f;
            f[1][k] = scaled ? scale.second : 1.0f;
        }
        Lanes l;
        for (std::size_t v = 0; v < vectors; ++v)
        {
            l.b0[v] = _mm256_load_pd (c[0] + 4 * v);
            l.k1[v] = _mm256_load_pd (c[1] + 4 * v);
            l.k2[v] = _mm256_load_pd (c[2] + 4 * v);
            l.a1[v] = _mm256_load_pd (c[3] + 4 * v);
            l.a2[v] = _mm256_load_pd (c[4] + 4 * v);
            l.start1[v] = l.end1[v] = l.s1[v] = _mm256_load_pd (c[5] + 4 * v);
            l.start2[v] = l.end2[v] = l.s2[v] = _mm256_load_pd (c[6] + 4 * v);
            l.first[v] = _mm_load_ps (f[0] + 4 * v);
            l.second[v] = _mm_load_ps (f[1] + 4 * v);
            for (std::size_t r = 0; r < (std::size_t) lag; ++r)
                l.out[v][r] = _mm_setzero_ps();
        }

        if (scale.section >= 0 && scale.section < K)
            steps<true> (l, x, n, firstOut);
        else
            steps<false> (l, x, n, firstOut);

        for (std::size_t v = 0; v < vectors; ++v)
        {
            _mm256_store_pd (c[5] + 4 * v, l.end1[v]);
            _mm256_store_pd (c[6] + 4 * v, l.end2[v]);
        }
        for (std::size_t k = 0; k < (std::size_t) K; ++k)
        {
            chain[k]->s1 = c[5][k];
            chain[k]->s2 = c[6][k];
        }
    }

    // The run's edges take the same steps as its middle: a lane with no
    // sample yet or no sample left steps on whatever reaches it, which only
    // lanes as idle as itself read, and its states are set back to the
    // run's start where its first sample arrives, and kept where its last
    // sample left them.
    template <bool Scaled>
    __attribute__ ((target ("avx2"), always_inline)) static inline void steps (Lanes& l, float* x, int n, float* firstOut)
    {
        const int total = n + behind;
        int t = 0;
        // Filling: section k takes the run's first sample at step k lag.
        for (; t < behind; t += lag)
        {
            const int k = t / lag;
            const std::size_t v = (std::size_t) k / 4;
            const __m256d m = lane (k % 4);
            l.s1[v] = _mm256_blendv_pd (l.s1[v], l.start1[v], m);
            l.s2[v] = _mm256_blendv_pd (l.s2[v], l.start2[v], m);
            chunk<true, Scaled> (l, x, n, firstOut, t, std::make_index_sequence<lagSteps>());
        }
        {
            // The last section's first sample.
            const __m256d m = lane ((K - 1) % 4);
            l.s1[vectors - 1] = _mm256_blendv_pd (l.s1[vectors - 1], l.start1[vectors - 1], m);
            l.s2[vectors - 1] = _mm256_blendv_pd (l.s2[vectors - 1], l.start2[vectors - 1], m);
        }
        // Every section on a sample of the run, up to the first section's
        // last sample, which the edge's steps take.
        for (; t + lag < n; t += lag)
            chunk<false, Scaled> (l, x, n, firstOut, t, std::make_index_sequence<lagSteps>());
        // Emptying: the earlier sections are past the run's end.
        for (; t < total; t += lag)
            chunk<true, Scaled> (l, x, n, firstOut, t, std::make_index_sequence<lagSteps>());
    }

    template <bool Edge, bool Scaled, std::size_t... R>
    __attribute__ ((target ("avx2"), always_inline)) static inline void chunk (Lanes& l, float* x, int n, float* firstOut, int t,
                                                                            std::index_sequence<R...>)
    {
        (step<Edge, Scaled, R> (l, x, n, firstOut, t + (int) R), ...);
    }

    // Step t: section k takes sample t - k lag.
    template <bool Edge, bool Scaled, std::size_t R>
    __attribute__ ((target ("avx2"), always_inline)) static inline void step (Lanes& l, float* x, int n, float* firstOut, int t)
    {
        if (Edge && t >= n + behind)
            return;
        __m128 before[vectors];
        for (std::size_t v = 0; v < vectors; ++v)
            before[v] = l.out[v][R];
        const float input = (! Edge || t < n) ? x[t] : 0.0f;
        for (std::size_t v = 0; v < vectors; ++v)
        {
            // A vector with no lane on a sample of the run is left alone.
            if (Edge && (t < (int) (4 * v) * lag || t >= n + (int) (4 * v + 3) * lag))
                continue;
            // Lane 0 takes the run's sample or the last lane of the vector
            // before; every other lane the lane before it, lag steps ago.
            __m128 in;
            if (v == 0)
                in = _mm_move_ss (_mm_shuffle_ps (before[0], before[0], _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (input));
            else
                in = _mm_castsi128_ps (_mm_alignr_epi8 (_mm_castps_si128 (before[v]), _mm_castps_si128 (before[v - 1]), 12));
            if (Scaled)
                in = _mm_mul_ps (_mm_mul_ps (in, l.first[v]), l.second[v]);
            const __m256d d = _mm256_cvtps_pd (in);
            const __m256d y = _mm256_add_pd (_mm256_mul_pd (l.b0[v], d), l.s1[v]);
            const __m256d next1 = _mm256_sub_pd (_mm256_add_pd (_mm256_mul_pd (l.k1[v], d), l.s2[v]), _mm256_mul_pd (l.a1[v], l.s1[v]));
            l.s2[v] = _mm256_sub_pd (_mm256_mul_pd (l.k2[v], d), _mm256_mul_pd (l.a2[v], l.s1[v]));
            l.s1[v] = next1;
            l.out[v][R] = _mm256_cvtpd_ps (y);
        }
        if (Edge)
        {
            // Section k's last sample of the run: at step n - 1 + k lag.
            const int past = t - (n - 1);
            if (past >= 0 && past % lag == 0 && past / lag < K)
            {
                const int k = past / lag;
                const std::size_t v = (std::size_t) k / 4;
                const __m256d m = lane (k % 4);
                l.end1[v] = _mm256_blendv_pd (l.end1[v], l.s1[v], m);
                l.end2[v] = _mm256_blendv_pd (l.end2[v], l.s2[v], m);
            }
        }
        if (firstOut != nullptr && (! Edge || t < n))
            firstOut[t] = _mm_cvtss_f32 (l.out[0][R]);
        if (! Edge || t >= behind)
        {
            constexpr int last = (K - 1) % 4;
            const __m128 o = l.out[vectors - 1][R];
            x[t - behind] = _mm_cvtss_f32 (_mm_shuffle_ps (o, o, _MM_SHUFFLE (last, last, last, last)));
        }
    }
#endif
};

} // namespace amp
