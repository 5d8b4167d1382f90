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

#if GRIVO_OVERSAMPLER_SSE
    // The two cascades side by side in the lanes of one register, the
    // direct one in lane 0 and the delayed one in lane 1: section j of each
    // in one multiply, add, multiply and subtract, the same operations as
    // one at a time (a lane's arithmetic is the scalar one), so the same
    // samples in half the instructions. With an odd count the direct
    // cascade's last section runs in lane 0 alone, the delayed cascade's
    // output passing it by.
    static constexpr int paired = T / 2;
    static constexpr bool oddOne = direct > paired;
    static constexpr auto laneSlots = static_cast<std::size_t> (paired + 1);

    struct Lanes
    {
        __m128 alpha[laneSlots], state[laneSlots];
    };

    Lanes lanes() const
    {
        Lanes l;
        for (int j = 0; j < paired; ++j)
        {
            l.alpha[j] = _mm_setr_ps (alpha[j], alpha[direct + j], 0.0f, 0.0f);
            l.state[j] = _mm_setr_ps (state[j], state[direct + j], 0.0f, 0.0f);
        }
        l.alpha[paired] = _mm_set_ss (oddOne ? alpha[paired] : 0.0f);
        l.state[paired] = _mm_set_ss (oddOne ? state[paired] : 0.0f);
        return l;
    }

    void keep (const Lanes& l)
    {
        for (int j = 0; j < paired; ++j)
        {
            alignas (16) float s[4];
            _mm_store_ps (s, l.state[j]);
            state[j] = s[0];
            state[direct + j] = s[1];
        }
        if (oddOne)
            state[paired] = _mm_cvtss_f32 (l.state[paired]);
    }

    // Lane 0: the direct cascade's output; lane 1: the delayed one's.
    static __m128 runLanes (Lanes& l, __m128 input)
    {
        for (int j = 0; j < paired; ++j)
        {
            const __m128 output = _mm_add_ps (_mm_mul_ps (l.alpha[j], input), l.state[j]);
            l.state[j] = _mm_sub_ps (input, _mm_mul_ps (l.alpha[j], output));
            input = output;
        }
        if (oddOne)
        {
            // Lane 0 only: the upper lanes keep the input's values.
            const __m128 output = _mm_add_ss (_mm_mul_ss (input, l.alpha[paired]), l.state[paired]);
            l.state[paired] = _mm_sub_ss (input, _mm_mul_ss (output, l.alpha[paired]));
            input = output;
        }
        return input;
    }

    void up (const float* in, float* out, int n)
    {
        Lanes l = lanes();
        for (int i = 0; i < n; ++i)
            _mm_storel_pi (reinterpret_cast<__m64*> (out + (i << 1)), runLanes (l, _mm_set1_ps (in[i])));
        keep (l);
    }

    float down (const float* in, float* out, int n, float delay)
    {
        Lanes l = lanes();
        for (int i = 0; i < n; ++i)
        {
            const __m128 pair = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (in + (i << 1)));
            const __m128 both = runLanes (l, pair);
            out[i] = (delay + _mm_cvtss_f32 (both)) * 0.5f;
            delay = _mm_cvtss_f32 (_mm_shuffle_ps (both, both, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        keep (l);
        return delay;
    }
#else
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
#endif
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
    const float* in[] = { left, right };
    int length = n;
    for (auto& stage : stages)
    {
        for (int c = 0; c < channels; ++c)
            upChannel (stage.upPath, c, in[c], stage.buffer[(size_t) c].data(), length);
        snap (stage.upPath, channels);
        in[0] = stage.buffer[0].data();
        in[1] = stage.buffer[1].data();
        length *= 2;
    }
    if (channels == 1)
    {
        std::copy (up (0), up (0) + length, up (1));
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
    int length = m / 2;
    for (size_t s = stages.size(); s-- > 0;)
    {
        auto& stage = stages[s];
        float* out[] = { s == 0 ? left : stages[s - 1].buffer[0].data(), s == 0 ? right : stages[s - 1].buffer[1].data() };
        for (int c = 0; c < channels; ++c)
            downChannel (stage.downPath, c, stage.buffer[(size_t) c].data(), out[c], length);
        snap (stage.downPath, channels);
        length /= 2;
    }
    if (channels == 1)
    {
        std::copy (left, left + n, right);
        ++leftOnlyPasses;
        return;
    }
    downShadowed = std::all_of (stages.begin(), stages.end(), [] (const Stage& s) { return sameState (s.downPath); });
}
