#include "processor/ChannelOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define GRIVO_OVERSAMPLER_SSE 1
#else
 #define GRIVO_OVERSAMPLER_SSE 0
#endif

void ChannelOversampler::prepare (int numStages, int maximumBlock)
{
    stages.clear();
    stages.resize ((size_t) numStages);
    for (int s = 0; s < numStages; ++s)
    {
        // The framework's maximum-quality stages: the first one, at the host
        // rate, with half the transition width of the later ones.
        const float widthUp = 0.10f * (s == 0 ? 0.5f : 1.0f);
        const float widthDown = 0.12f * (s == 0 ? 0.5f : 1.0f);
        const float stopUp = -90.0f + 10.0f * (float) s;
        const float stopDown = -75.0f + 10.0f * (float) s;
        auto& stage = stages[(size_t) s];
        const auto design = [] (Path& path, float width, float stop)
        {
            auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, stop);
            path.coefficients.clear();
            for (int i = 0; i < structure.directPath.size(); ++i)
                path.coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
            for (int i = 1; i < structure.delayedPath.size(); ++i)
                path.coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
            for (auto& state : path.state)
                state.assign (path.coefficients.size(), 0.0f);
        };
        design (stage.upPath, widthUp, stopUp);
        design (stage.downPath, widthDown, stopDown);
        for (auto& buffer : stage.buffer)
            buffer.assign ((size_t) maximumBlock << (s + 1), 0.0f);
    }
    juce::dsp::Oversampling<float> reference (1, (size_t) numStages,
                                              juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    latency = reference.getLatencyInSamples();
    reset();
}

void ChannelOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        for (auto* path : { &stage.upPath, &stage.downPath })
        {
            for (auto& state : path->state)
                std::fill (state.begin(), state.end(), 0.0f);
            path->delay = {};
        }
        for (auto& buffer : stage.buffer)
            std::fill (buffer.begin(), buffer.end(), 0.0f);
    }
    upShadowed = downShadowed = true;
}

// Each path is two cascades of first-order allpass sections, the direct one
// giving the even output samples and the delayed one the odd ones (upwards),
// or summed with a sample's delay (downwards). A path of T sections runs with
// its coefficients and states in locals, so that each section's recursion
// waits on registers and not on the store of its last state; the two
// cascades are independent and overlap.
namespace
{
template <int T>
struct Cascades
{
    static constexpr int direct = T - T / 2;
    static constexpr auto stages = static_cast<std::size_t> (T);
    float alpha[stages], state[stages];

    Cascades (const float* coeffs, const float* lv1)
    {
        for (int k = 0; k < T; ++k)
        {
            alpha[k] = coeffs[k];
            state[k] = lv1[k];
        }
    }

    void save (float* lv1) const
    {
        for (int k = 0; k < T; ++k)
            lv1[k] = state[k];
    }

    template <int From, int To>
    float run (float input)
    {
        for (int k = From; k < To; ++k)
        {
            const float output = alpha[k] * input + state[k];
            state[k] = input - alpha[k] * output;
            input = output;
        }
        return input;
    }

    void up (const float* in, float* out, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            out[i << 1] = run<0, direct> (in[i]);
            out[(i << 1) + 1] = run<direct, T> (in[i]);
        }
    }

    float down (const float* in, float* out, int n, float delay)
    {
        for (int i = 0; i < n; ++i)
        {
            const float directOut = run<0, direct> (in[i << 1]);
            const float delayedOut = run<direct, T> (in[(i << 1) + 1]);
            out[i] = (delay + directOut) * 0.5f;
            delay = delayedOut;
        }
        return delay;
    }
};

// The section counts the stages are designed with; any other runs the
// general loops.
template <typename F>
bool withSectionCount (int count, F&& f)
{
    switch (count)
    {
        case 3: f (std::integral_constant<int, 3> {}); return true;
        case 4: f (std::integral_constant<int, 4> {}); return true;
        case 5: f (std::integral_constant<int, 5> {}); return true;
        case 6: f (std::integral_constant<int, 6> {}); return true;
        case 7: f (std::integral_constant<int, 7> {}); return true;
        case 8: f (std::integral_constant<int, 8> {}); return true;
        default: return false;
    }
}

#if GRIVO_OVERSAMPLER_SSE
// One path of T sections for both channels in the lanes of one register:
// lanes 0 and 1 hold the left channel's direct and delayed cascades, lanes 2
// and 3 the right one's, section j of each in one multiply, add, multiply
// and subtract. A lane's arithmetic is the scalar one, so the samples are
// those of one cascade at a time. With an odd count the direct cascades'
// last section is taken in lanes 0 and 2 alone, the delayed ones' outputs
// passing it by. Playing mono the right lanes run a copy of the left's and
// are not kept.
template <int T>
struct Lanes
{
    static constexpr int direct = T - T / 2;
    static constexpr int paired = T / 2;
    static constexpr bool oddOne = direct > paired;
    static constexpr auto slots = static_cast<std::size_t> (paired + 1);
    __m128 alpha[slots], state[slots];
    __m128 directLanes;

    Lanes (const float* coeffs, const float* left, const float* right)
    {
        for (int j = 0; j < paired; ++j)
        {
            alpha[j] = _mm_setr_ps (coeffs[j], coeffs[direct + j], coeffs[j], coeffs[direct + j]);
            state[j] = _mm_setr_ps (left[j], left[direct + j], right[j], right[direct + j]);
        }
        const float last = oddOne ? coeffs[paired] : 0.0f;
        alpha[paired] = _mm_setr_ps (last, 0.0f, last, 0.0f);
        state[paired] = oddOne ? _mm_setr_ps (left[paired], 0.0f, right[paired], 0.0f) : _mm_setzero_ps();
        directLanes = _mm_castsi128_ps (_mm_setr_epi32 (-1, 0, -1, 0));
    }

    // A path's sections: both channels' states, or the left's in both
    // halves when the right lanes run a copy of it.
    template <typename Path>
    static Lanes of (const Path& path, bool both)
    {
        return Lanes (path.coefficients.data(), path.state[0].data(), path.state[both ? 1 : 0].data());
    }

    // Back into the path, the right channel's states only when its lanes
    // were its own.
    template <typename Path>
    void keepIn (Path& path, bool both) const
    {
        keep (path.state[0].data(), both ? path.state[1].data() : nullptr);
    }

    // right: null when its lanes ran a copy.
    void keep (float* left, float* right) const
    {
        for (int j = 0; j < paired; ++j)
        {
            alignas (16) float s[4];
            _mm_store_ps (s, state[j]);
            left[j] = s[0];
            left[direct + j] = s[1];
            if (right != nullptr)
            {
                right[j] = s[2];
                right[direct + j] = s[3];
            }
        }
        if (oddOne)
        {
            alignas (16) float s[4];
            _mm_store_ps (s, state[paired]);
            left[paired] = s[0];
            if (right != nullptr)
                right[paired] = s[2];
        }
    }

    // Both: the right channel's lanes are its own; otherwise they run a copy
    // and only lane 0 of the odd section need be taken.
    template <bool Both = true>
    __m128 run (__m128 input)
    {
        for (int j = 0; j < paired; ++j)
        {
            const __m128 output = _mm_add_ps (_mm_mul_ps (alpha[j], input), state[j]);
            state[j] = _mm_sub_ps (input, _mm_mul_ps (alpha[j], output));
            input = output;
        }
        if (oddOne)
        {
            const __m128 output = _mm_add_ps (_mm_mul_ps (alpha[paired], input), state[paired]);
            state[paired] = _mm_sub_ps (input, _mm_mul_ps (alpha[paired], output));
            if constexpr (Both)
                input = _mm_or_ps (_mm_and_ps (directLanes, output), _mm_andnot_ps (directLanes, input));
            else
                input = _mm_move_ss (input, output);
        }
        return input;
    }
};

// The delay of a path's two channels in lanes 0 and 2, and back.
inline __m128 delayLanes (const std::array<float, 2>& delay, bool both)
{
    return _mm_setr_ps (delay[0], 0.0f, delay[both ? 1 : 0], 0.0f);
}

inline void keepDelay (__m128 d, std::array<float, 2>& delay, bool both)
{
    alignas (16) float s[4];
    _mm_store_ps (s, d);
    delay[0] = s[0];
    if (both)
        delay[1] = s[2];
}

// A host sample of each channel, twice: (left, left, right, right).
inline __m128 samplePairs (const float* left, const float* right, int i)
{
    return _mm_movelh_ps (_mm_set1_ps (left[i]), _mm_set1_ps (right[i]));
}

// Two neighbouring samples of each channel: (left i, left i + 1, right i, right i + 1).
inline __m128 neighbours (const float* left, const float* right, int i)
{
    return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (left + i)),
                         reinterpret_cast<const __m64*> (right + i));
}

// One downward section pass: lanes 0 and 2 of the result are the outputs,
// the delayed cascades' outputs (lanes 1 and 3) wait in d for the next.
inline __m128 sumWithDelay (__m128 both, __m128& d)
{
    const __m128 out = _mm_mul_ps (_mm_add_ps (d, both), _mm_set1_ps (0.5f));
    d = _mm_shuffle_ps (both, both, _MM_SHUFFLE (3, 3, 1, 1));
    return out;
}

inline void storeLanes02 (__m128 v, float* left, float* right, int i, bool both)
{
    left[i] = _mm_cvtss_f32 (v);
    if (both)
        right[i] = _mm_cvtss_f32 (_mm_movehl_ps (v, v));
}

template <int T, bool Both>
void upOne (Lanes<T>& a, const float* inL, const float* inR, float* outL, float* outR, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const __m128 o = a.template run<Both> (samplePairs (inL, inR, i));
        _mm_storel_pi (reinterpret_cast<__m64*> (outL + (i << 1)), o);
        if (Both)
            _mm_storeh_pi (reinterpret_cast<__m64*> (outR + (i << 1)), o);
    }
}

// Two stages in one loop, the second a sample behind the first: each
// iteration runs the first stage on one sample and the second on the pair
// the first gave in the iteration before, so that the two stages'
// recursions are independent within an iteration and overlap, instead of the
// second waiting for the first's pass (or, in one loop without the lag, for
// its output of the same sample).
template <int T0, int T1, bool Both>
void upTwo (Lanes<T0>& a, Lanes<T1>& b, const float* inL, const float* inR, float* outL, float* outR, int n)
{
    if (n <= 0)
        return;
    const auto second = [&] (__m128 o, int i)
    {
        const __m128 p = b.template run<Both> (_mm_shuffle_ps (o, o, _MM_SHUFFLE (2, 2, 0, 0)));
        const __m128 q = b.template run<Both> (_mm_shuffle_ps (o, o, _MM_SHUFFLE (3, 3, 1, 1)));
        _mm_storeu_ps (outL + (i << 2), _mm_movelh_ps (p, q));
        if (Both)
            _mm_storeu_ps (outR + (i << 2), _mm_movehl_ps (q, p));
    };
    __m128 last = a.template run<Both> (samplePairs (inL, inR, 0));
    for (int i = 1; i < n; ++i)
    {
        const __m128 o = a.template run<Both> (samplePairs (inL, inR, i));
        second (last, i - 1);
        last = o;
    }
    second (last, n - 1);
}

template <int T, bool Both>
void downOne (Lanes<T>& a, __m128& d, const float* inL, const float* inR, float* outL, float* outR, int n)
{
    for (int i = 0; i < n; ++i)
        storeLanes02 (sumWithDelay (a.run (neighbours (inL, inR, i << 1)), d), outL, outR, i, Both);
}

// The later stage (b, at the highest rate) and the first (a) in one loop,
// the first a sample behind, as upwards.
template <int T1, int T0, bool Both>
void downTwo (Lanes<T1>& b, __m128& e, Lanes<T0>& a, __m128& d, const float* inL, const float* inR, float* outL,
              float* outR, int n)
{
    if (n <= 0)
        return;
    // (left 2i, left 2i + 1, right 2i, right 2i + 1) at the middle rate
    const auto middle = [&] (int i)
    {
        const __m128 first = sumWithDelay (b.run (neighbours (inL, inR, i << 2)), e);
        const __m128 second = sumWithDelay (b.run (neighbours (inL, inR, (i << 2) + 2)), e);
        return _mm_shuffle_ps (_mm_unpacklo_ps (first, second), _mm_unpackhi_ps (first, second), _MM_SHUFFLE (1, 0, 1, 0));
    };
    __m128 last = middle (0);
    for (int i = 1; i < n; ++i)
    {
        const __m128 pairs = middle (i);
        storeLanes02 (sumWithDelay (a.run (last), d), outL, outR, i - 1, Both);
        last = pairs;
    }
    storeLanes02 (sumWithDelay (a.run (last), d), outL, outR, n - 1, Both);
}
#endif
} // namespace

void ChannelOversampler::upChannel (Path& path, int channel, const float* in, float* out, int n) noexcept
{
    const float* coeffs = path.coefficients.data();
    const int numStages = (int) path.coefficients.size();
    float* lv1 = path.state[(size_t) channel].data();
    if (withSectionCount (numStages, [&] (auto count)
        {
            Cascades<decltype (count)::value> c (coeffs, lv1);
            c.up (in, out, n);
            c.save (lv1);
        }))
        return;

    const int directStages = numStages - numStages / 2;
    for (int i = 0; i < n; ++i)
    {
        float input = in[i];
        for (int k = 0; k < directStages; ++k)
        {
            const float alpha = coeffs[k];
            const float output = alpha * input + lv1[k];
            lv1[k] = input - alpha * output;
            input = output;
        }
        out[i << 1] = input;

        input = in[i];
        for (int k = directStages; k < numStages; ++k)
        {
            const float alpha = coeffs[k];
            const float output = alpha * input + lv1[k];
            lv1[k] = input - alpha * output;
            input = output;
        }
        out[(i << 1) + 1] = input;
    }
}

void ChannelOversampler::downChannel (Path& path, int channel, const float* in, float* out, int n) noexcept
{
    const float* coeffs = path.coefficients.data();
    const int numStages = (int) path.coefficients.size();
    float* lv1 = path.state[(size_t) channel].data();
    float delay = path.delay[(size_t) channel];
    if (withSectionCount (numStages, [&] (auto count)
        {
            Cascades<decltype (count)::value> c (coeffs, lv1);
            delay = c.down (in, out, n, delay);
            c.save (lv1);
        }))
    {
        path.delay[(size_t) channel] = delay;
        return;
    }

    const int directStages = numStages - numStages / 2;
    for (int i = 0; i < n; ++i)
    {
        float input = in[i << 1];
        for (int k = 0; k < directStages; ++k)
        {
            const float alpha = coeffs[k];
            const float output = alpha * input + lv1[k];
            lv1[k] = input - alpha * output;
            input = output;
        }
        const float directOut = input;

        input = in[(i << 1) + 1];
        for (int k = directStages; k < numStages; ++k)
        {
            const float alpha = coeffs[k];
            const float output = alpha * input + lv1[k];
            lv1[k] = input - alpha * output;
            input = output;
        }
        out[i] = (delay + directOut) * 0.5f;
        delay = input;
    }
    path.delay[(size_t) channel] = delay;
}

// The filters' states are flushed to zero near silence after every pass, as
// the framework does.
void ChannelOversampler::snap (Path& path, int channels) noexcept
{
    for (int c = 0; c < channels; ++c)
        for (auto& v : path.state[(size_t) c])
            juce::dsp::util::snapToZero (v);
}

bool ChannelOversampler::sameState (const Path& path) noexcept
{
    return std::memcmp (path.state[0].data(), path.state[1].data(), sizeof (float) * path.state[0].size()) == 0
           && std::memcmp (&path.delay[0], &path.delay[1], sizeof (float)) == 0;
}

void ChannelOversampler::part (bool upwards) noexcept
{
    for (auto& stage : stages)
    {
        auto& path = upwards ? stage.upPath : stage.downPath;
        std::copy (path.state[0].begin(), path.state[0].end(), path.state[1].begin());
        path.delay[1] = path.delay[0];
    }
}

void ChannelOversampler::processUp (const float* left, const float* right, int n, bool same) noexcept
{
    const int channels = same && upShadowed ? 1 : 2;
    if (channels == 2 && upShadowed)
        part (true);
    if (! upInLanes (left, right, n, channels == 2))
    {
        const float* in[] = { left, right };
        int length = n;
        for (auto& stage : stages)
        {
            for (int c = 0; c < channels; ++c)
                upChannel (stage.upPath, c, in[c], stage.buffer[(size_t) c].data(), length);
            in[0] = stage.buffer[0].data();
            in[1] = stage.buffer[1].data();
            length *= 2;
        }
    }
    // Flushed after the pass: no stage's output depends on another's state
    // after the pass, so this is where flushing after each stage leaves it.
    for (auto& stage : stages)
        snap (stage.upPath, channels);
    if (channels == 1)
    {
        std::copy (up (0), up (0) + n * factor(), up (1));
        ++leftOnlyPasses;
        return;
    }
    upShadowed = std::all_of (stages.begin(), stages.end(), [] (const Stage& s) { return sameState (s.upPath); });
}

void ChannelOversampler::processDown (float* left, float* right, int n) noexcept
{
    const int m = n * factor();
    const bool same = std::memcmp (up (0), up (1), sizeof (float) * (size_t) m) == 0;
    const int channels = same && downShadowed ? 1 : 2;
    if (channels == 2 && downShadowed)
        part (false);
    if (! downInLanes (left, right, n, channels == 2))
    {
        int length = m / 2;
        for (size_t s = stages.size(); s-- > 0;)
        {
            auto& stage = stages[s];
            float* out[] = { s == 0 ? left : stages[s - 1].buffer[0].data(), s == 0 ? right : stages[s - 1].buffer[1].data() };
            for (int c = 0; c < channels; ++c)
                downChannel (stage.downPath, c, stage.buffer[(size_t) c].data(), out[c], length);
            length /= 2;
        }
    }
    for (auto& stage : stages)
        snap (stage.downPath, channels);
    if (channels == 1)
    {
        std::copy (left, left + n, right);
        ++leftOnlyPasses;
        return;
    }
    downShadowed = std::all_of (stages.begin(), stages.end(), [] (const Stage& s) { return sameState (s.downPath); });
}

// The passes in lanes, for the section counts the stages are designed with
// (an oversampler by 2, or by 4 in two stages); others go stage by stage.
bool ChannelOversampler::upInLanes (const float* left, const float* right, int n, bool both) noexcept
{
#if GRIVO_OVERSAMPLER_SSE
    const auto run = [&] (auto bothLanes) -> bool
    {
        constexpr bool Both = decltype (bothLanes)::value;
        auto& first = stages[0].upPath;
        const float* r = Both ? right : left;
        float* outL = up (0);
        float* outR = up (1);
        if (stages.size() == 1)
            return withSectionCount ((int) first.coefficients.size(), [&] (auto count)
            {
                auto a = Lanes<decltype (count)::value>::of (first, Both);
                upOne<decltype (count)::value, Both> (a, left, r, outL, outR, n);
                a.keepIn (first, Both);
            });
        auto& second = stages[1].upPath;
        if (stages.size() != 2 || first.coefficients.size() != firstUpSections
            || second.coefficients.size() != secondUpSections)
            return false;
        auto a = Lanes<firstUpSections>::of (first, Both);
        auto b = Lanes<secondUpSections>::of (second, Both);
        upTwo<firstUpSections, secondUpSections, Both> (a, b, left, r, outL, outR, n);
        a.keepIn (first, Both);
        b.keepIn (second, Both);
        return true;
    };
    return both ? run (std::true_type {}) : run (std::false_type {});
#else
    juce::ignoreUnused (left, right, n, both);
    return false;
#endif
}

bool ChannelOversampler::downInLanes (float* left, float* right, int n, bool both) noexcept
{
#if GRIVO_OVERSAMPLER_SSE
    const auto run = [&] (auto bothLanes) -> bool
    {
        constexpr bool Both = decltype (bothLanes)::value;
        auto& first = stages[0].downPath;
        const float* inL = up (0);
        const float* inR = Both ? up (1) : up (0);
        if (stages.size() == 1)
            return withSectionCount ((int) first.coefficients.size(), [&] (auto count)
            {
                auto a = Lanes<decltype (count)::value>::of (first, Both);
                __m128 d = delayLanes (first.delay, Both);
                downOne<decltype (count)::value, Both> (a, d, inL, inR, left, right, n);
                a.keepIn (first, Both);
                keepDelay (d, first.delay, Both);
            });
        auto& second = stages[1].downPath;
        if (stages.size() != 2 || first.coefficients.size() != firstDownSections
            || second.coefficients.size() != secondDownSections)
            return false;
        auto b = Lanes<secondDownSections>::of (second, Both);
        auto a = Lanes<firstDownSections>::of (first, Both);
        __m128 e = delayLanes (second.delay, Both), d = delayLanes (first.delay, Both);
        downTwo<secondDownSections, firstDownSections, Both> (b, e, a, d, inL, inR, left, right, n);
        b.keepIn (second, Both);
        a.keepIn (first, Both);
        keepDelay (e, second.delay, Both);
        keepDelay (d, first.delay, Both);
        return true;
    };
    return both ? run (std::true_type {}) : run (std::false_type {});
#else
    juce::ignoreUnused (left, right, n, both);
    return false;
#endif
}
