#include "amp/models/Crystal120Model.h"
#include "amp/models/ValveParts.h"

#include "amp/FastMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define GRIVO_CRYSTAL_SSE 1
#else
#define GRIVO_CRYSTAL_SSE 0
#endif

namespace amp
{

namespace
{
PanelTheme panel()
{
    PanelTheme t = paintedTheme ({ 0xff1f1f21, 0xff0a0a0b, 0xff2b2d30, 0xff1c1d20,
                                   0xfff1f2f3, 0xfff1f2f3, 0xffc9ccd1, 0xa0c8ccd2 });
    t.kstyle = 4;
    t.groupBoxes = 1;
    t.chromeFrame = true;
    // The chorus gold is light enough for its captions and values to read at
    // 4.5:1 on the black panel; the darker gold of the first look sat near 3.5:1.
    t.groups = {
                 { 0, 5, "CHANNEL", 0x00000000 },
                 { 6, 8, "CHORUS", 0xffc8b478 } };
    return t;
}

const ModelFace& face()
{
    static const ModelFace f {
        "crystal120", "Crystal 120", "Solid-state 2x60W stereo combo: crystal clean, stereo chorus, spring reverb",
        {
            ParamSpec::knob ("volume", "VOLUME", 4.0f),
            ParamSpec::knob ("treble", "TREBLE"),
            ParamSpec::knob ("middle", "MIDDLE"),
            ParamSpec::knob ("bass", "BASS"),
            ParamSpec::knob ("distortion", "DISTORTION", 0.0f),
            ParamSpec::knob ("reverb", "REVERB", 3.0f),
            ParamSpec::knob ("speed", "SPEED", 3.0f),
            ParamSpec::knob ("depth", "DEPTH"),
            asChoiceKnob (ParamSpec::choice ("effect", "EFFECT", { "OFF", "CHORUS", "VIBRATO" }, 1)),
            ParamSpec::choice ("bright", "BRIGHT", { "OFF", "ON" }, 1),
        },
        panel(), 2, 0, 40.0f
    };
    return f;
}
} // namespace

Crystal120Model::Crystal120Model() : SolidStateModel (face()) {}

// The eighth root as three square roots, which overlap from sample to sample.
float Crystal120Model::outputStage (float v)
{
    v = std::clamp (v, -4.0f, 4.0f);
    const float v2 = v * v, v4 = v2 * v2;
    return v / std::sqrt (std::sqrt (std::sqrt (1.0f + v4 * v4))) * 0.72f;
}

// Four samples an instruction. The library's square root may have to set
// errno, so the compiler keeps it scalar and waits on it sample by sample;
// the vector root rounds as the scalar one does, and the limits keep NaN as
// std::clamp does.
void Crystal120Model::outputStage (float* x, int n)
{
    int i = 0;
#if GRIVO_CRYSTAL_SSE
    const __m128 low = _mm_set1_ps (-4.0f), high = _mm_set1_ps (4.0f);
    const __m128 one = _mm_set1_ps (1.0f), level = _mm_set1_ps (0.72f);
    for (; i + 4 <= n; i += 4)
    {
        // max (low, v) and min (high, v) answer v for a NaN v
        const __m128 v = _mm_min_ps (high, _mm_max_ps (low, _mm_loadu_ps (x + i)));
        const __m128 v2 = _mm_mul_ps (v, v), v4 = _mm_mul_ps (v2, v2);
        const __m128 root = _mm_sqrt_ps (_mm_sqrt_ps (_mm_sqrt_ps (_mm_add_ps (one, _mm_mul_ps (v4, v4)))));
        _mm_storeu_ps (x + i, _mm_mul_ps (_mm_div_ps (v, root), level));
    }
#endif
    for (; i < n; ++i)
        x[i] = outputStage (x[i]);
}

namespace
{
using M = Crystal120Model;
constexpr SectionPart<M> sections[] {
    { &M::inHp, Biquad::HighPass, 40.0, 0.0 },
    { &M::bassShelf, Biquad::LowShelf, 120.0, 0.0 },
    { &M::midPeak, Biquad::Peak, 800.0, 0.7 },
    { &M::trebleShelf, Biquad::HighShelf, 3200.0, 0.0 },
    { &M::brightShelf, Biquad::HighShelf, 4500.0, 0.0 },
    { &M::distLp, Biquad::LowPass, 4200.0, 0.0 },
    { &M::postHp, Biquad::HighPass, 30.0, 0.0 },
    { &M::chorusLpA, Biquad::LowPass, 6500.0, 0.0 },
    { &M::chorusLpB, Biquad::LowPass, 6500.0, 0.0 },
};
constexpr Glide M::* glides[] { &M::volGain, &M::distMix, &M::distDrive, &M::reverbLevel, &M::dryMix, &M::wetLeft,
                                &M::wetRight, &M::vibratoMix, &M::brightDb, &M::bassDb, &M::middleDb, &M::trebleDb };
constexpr Glide M::* blockGlides[] { &M::brightDb, &M::bassDb, &M::middleDb, &M::trebleDb };
constexpr FollowPart<M> follows[] {
    { &M::bassShelf, &M::bassDb }, { &M::midPeak, &M::middleDb }, { &M::trebleShelf, &M::trebleDb },
    { &M::brightShelf, &M::brightDb },
};

// How the EFFECT switch mixes the dry signal and the two taps: off,
// chorus (both taps beside the dry signal), vibrato (one modulated tap on
// both sides, no dry signal).
struct EffectMix
{
    float dry, wetLeft, wetRight, vibrato;
};
constexpr EffectMix effectMixes[] { { 1.0f, 0.0f, 0.0f, 0.0f }, { 0.8f, 0.42f, 0.42f, 0.0f }, { 0.0f, 1.0f, 0.0f, 1.0f } };
} // namespace

const CircuitParts<M> M::parts { sections, glides, blockGlides, follows };

void Crystal120Model::prepareOwn (double rate)
{
    spring.prepare (rate);
    chorusRate = rate;
    chorusBuffer.assign ((std::size_t) std::floor (rate * 0.03) + 4, 0.0f);
    chorusWrite = 0;
}

void Crystal120Model::resetOwn()
{
    spring.reset();
    std::fill (chorusBuffer.begin(), chorusBuffer.end(), 0.0f);
    chorusWrite = 0;
    lfoPhase = 0.0f;
}

void Crystal120Model::updateTargets()
{
    dirty = false;
    const float volume = knobs[Knob::volume], treble = knobs[Knob::treble], middle = knobs[Knob::middle],
                bass = knobs[Knob::bass], distortion = knobs[Knob::distortion], reverb = knobs[Knob::reverb],
                speed = knobs[Knob::speed], depth = knobs[Knob::depth];

    volGain.target = std::pow (volume / 10.0f, 1.2f) * 4.0f;
    distMix.target = std::min (distortion / 10.0f * 8.0f, 1.0f);
    distDrive.target = std::pow (10.0f, (distortion / 10.0f * 30.0f + 6.0f) / 20.0f);
    reverbLevel.target = std::pow (reverb / 10.0f, 1.5f) * 1.4f;
    brightDb.target = choiceIndex (knobs[Knob::bright]) == 1 ? 5.0f : 0.0f;
    bassDb.target = (bass - 5.0f) * 3.0f;
    middleDb.target = (middle - 5.0f) * 2.4f;
    trebleDb.target = (treble - 5.0f) * 3.0f;

    // Chorus plays at a fixed rate and depth; vibrato follows SPEED and DEPTH.
    const int effect = choiceIndex (knobs[Knob::effect]);
    const bool vibrato = effect == 2;
    const auto& mix = effectMixes[effect == 1 || vibrato ? effect : 0];
    dryMix.target = mix.dry;
    wetLeft.target = mix.wetLeft;
    wetRight.target = mix.wetRight;
    vibratoMix.target = mix.vibrato;
    lfoRate = vibrato ? 0.5f + 0.75f * speed : 0.6f;
    lfoDepth = vibrato ? 0.0003f * depth : 0.0018f;
}

namespace
{
// The line read d samples behind the write position w, between the two
// samples around it.
inline float tapAt (const float* line, int size, int w, float d)
{
    const int k = (int) d;
    const float f = d - (float) k;
    int i0 = w - k;
    if (i0 < 0)
        i0 += size;
    int i1 = i0 - 1;
    if (i1 < 0)
        i1 += size;
    const float s0 = line[i0];
    return s0 + (line[i1] - s0) * f;
}
} // namespace

void Crystal120Model::processStereo (float* left, float* right, int n)
{
    // What the springs return over a stretch left their input long before:
    // one pass of the tank for several sub-blocks. The stretches are whole
    // sub-blocks, so the sub-blocks fall where they would.
    if (n < 1)
    {
        playSubBlocks (n, [] (int, int) {});
        return;
    }
    for (int at = 0; at < n; at += springStretch)
    {
        const int m = std::min (springStretch, n - at);
        spring.returns (springWet, m);
        springWetAt = 0;
        float* l = left + at;
        float* r = right + at;
        playSubBlocks (m, [this, l, r] (int start, int len) { subBlock (l + start, r + start, len); });
    }
}

void Crystal120Model::subBlock (float* x, float* right, int m)
{
    // Each stretch of stages runs over the sub-block before the next, so
    // that the sections' recursions and the clippers' powers overlap
    // instead of each sample waiting for the whole chain.
    for (int i = 0; i < m; ++i)
        x[i] = run (inHp, x[i]);
    for (int i = 0; i < m; ++i)
        x[i] = fastmath::tanhInLoop (0.6f * (1.5f * x[i])) / 0.6f;

    // Distortion path: a driven rational clipper into a low-pass. With
    // the knob at zero and both glides at rest it adds nothing, and its
    // low-pass waits silent for the knob to move.
    if (distMix.value == 0.0f && distMix.target == 0.0f && distDrive.value == distDrive.target)
        distLp.reset();
    else
    {
        // The glides in locals: the samples' stores could otherwise be
        // theirs, and every step would read them back from memory.
        Glide drive = distDrive, mix = distMix;
        for (int i = 0; i < m; ++i)
        {
            const float p = x[i];
            const float z = std::clamp (p * drive.step(), -8.0f, 8.0f);
            const float aw = std::abs (1.6f * z);
            const float den = fastmath::pow (1.0f + aw * aw * aw * std::sqrt (aw), 0.2857143f);
            const float q = run (distLp, z / den * 0.8f * 0.7f);

            const float mixDist = mix.step();
            x[i] = (1.0f - mixDist) * p + mixDist * q;
        }
        distDrive = drive;
        distMix = mix;
    }
    runSections (x, m, bassShelf, midPeak, trebleShelf, brightShelf);
    applyGlide (volGain, x, m);
    const float* wet = springWet + springWetAt;
    springWetAt += m;
    spring.feed (x, m);

    // The modulation's taps, ahead of the delay line: the LFO's own
    // recursion is a single add, and the taps' arithmetic then goes several
    // samples at once.
    const float maxDelay = (float) chorusBuffer.size() - 3.0f;
    const float phaseStep = lfoRate / (float) sampleRate;
    float tri[64], dA[64], dB[64];
    float phase = lfoPhase;
    for (int i = 0; i < m; ++i)
    {
        phase += phaseStep;
        if (phase >= 1.0f)
            phase -= 1.0f;
        tri[i] = phase;
    }
    lfoPhase = phase;
    const float depth = lfoDepth;
    const double lineRate = chorusRate;
    for (int i = 0; i < m; ++i)
    {
        const float swing = depth * (4.0f * std::abs (tri[i] - 0.5f) - 1.0f);
        dA[i] = std::clamp ((float) ((0.005 + (double) swing) * lineRate), 1.0f, maxDelay);
        dB[i] = std::clamp ((float) ((0.005 - (double) swing) * lineRate), 1.0f, maxDelay);
    }

    // The output filter, the line and the mix in one loop: three sections'
    // recursions side by side. A tap reads at least one sample back, so the
    // sample written first is never the one read.
    Glide reverb = reverbLevel, dryGain = dryMix, leftGain = wetLeft, rightGain = wetRight, vibrato = vibratoMix;
    float* line = chorusBuffer.data();
    const int size = (int) chorusBuffer.size();
    int w = chorusWrite;
    for (int i = 0; i < m; ++i)
    {
        const float o = run (postHp, x[i] + reverb.step() * wet[i]);
        line[w] = o;
        const float cA = run (chorusLpA, tapAt (line, size, w, dA[i]));
        const float cB = run (chorusLpB, tapAt (line, size, w, dB[i]));
        if (++w >= size)
            w = 0;

        const float dry = dryGain.step() * o;
        x[i] = 0.9f * (dry + leftGain.step() * cA);
        right[i] = 0.9f * (dry + rightGain.step() * cB + vibrato.step() * cA);
    }
    chorusWrite = w;
    reverbLevel = reverb;
    dryMix = dryGain;
    wetLeft = leftGain;
    wetRight = rightGain;
    vibratoMix = vibrato;

    outputStage (x, m);
    outputStage (right, m);
}

void Crystal120Model::process (float* samples, int n)
{
    if (dirty)
        updateTargets();
    for (int start = 0; start < n; start += scratchSize)
    {
        const int len = std::min (scratchSize, n - start);
        float* piece = samples + start;
        std::copy (piece, piece + len, scratch.begin());
        processStereo (piece, scratch.data(), len);
        for (int i = 0; i < len; ++i)
            piece[i] = (piece[i] + scratch[(std::size_t) i]) * 0.5f;
    }
}

} // namespace amp
