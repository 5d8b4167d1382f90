#include "amp/models/Chime30Model.h"
#include "amp/FastMath.h"
#include "amp/models/HighGainStages.h"
#include "amp/models/StageLanes.h"
#include "amp/models/ValveParts.h"

#include <algorithm>
#include <cmath>

namespace amp
{

namespace
{
PanelTheme panel()
{
    PanelTheme t = paintedTheme ({ 0xff222222, 0xff0c0c0c, 0xff9e1a1c, 0xff6a0e10,
                                   0xffe6e3df, 0xfff1ede8, 0xff1d1d1f, 0x90d8d4ce });
    t.kstyle = 2;
    t.groups = {
                 { 0, 2, "TOP BOOST", 0x00000000 },
                 { 3, 3, "MASTER", 0x00000000 } };
    return t;
}

const ModelFace& face()
{
    static const ModelFace f {
        "chime30", "Chime 30", "British class A 30W: EL84 chime, treble boost channel, no feedback, CUT control",
        {
            ParamSpec::knob ("volume", "VOLUME"),
            ParamSpec::knob ("treble", "TREBLE", 6.0f),
            ParamSpec::knob ("bass", "BASS"),
            ParamSpec::knob ("cut", "TONE CUT", 3.0f),
            ParamSpec::choice ("ch", "CHANNEL", { "NORMAL", "TOP BOOST" }, 1),
        },
        panel(), 1, 0, 1.2f
    };
    return f;
}
} // namespace

Chime30Model::Chime30Model() : ValveCircuit (face()) {}

namespace
{
using M = Chime30Model;
constexpr SectionPart<M> sections[] {
    { &M::inHp, Biquad::HighPass, 25.0, 0.0 },
    { &M::v1Hp, Biquad::HighPass, 20.0, 0.0 },
    { &M::v2Hp, Biquad::HighPass, 40.0, 0.0 },
    { &M::normalLp, Biquad::LowPass, 5500.0, 0.0 },
    { &M::v3Hp, Biquad::HighPass, 30.0, 0.0 },
    { &M::cutLp, Biquad::LowPass, 12000.0, 0.0 },
    { &M::powerHp, Biquad::HighPass, 35.0, 0.0 },
    { &M::resonance, Biquad::Peak, 110.0, 1.0, 1.5 },
};
constexpr Glide M::* glides[] { &M::volGain, &M::topBoostMix, &M::normalMix, &M::cutFreq };
constexpr Glide M::* blockGlides[] { &M::cutFreq };
constexpr FollowPart<M> follows[] { { &M::cutLp, &M::cutFreq, 1.0f, true } };
constexpr BiasShift M::* triodes[] { &M::triode1, &M::triode2, &M::triode3 };
} // namespace

const ValveCircuitParts<M> M::parts {
    { sections, glides, blockGlides, follows },
    triodes, &M::tone, &kStackTopBoost,
    { -0.2f, 0.04f, 0.9f }, { -17.0f, 14.0f, 2.5f, 0.012f, 0.25f }, 3.6000001f,
    1.8f, 0.513f
};

void Chime30Model::updateTargets()
{
    dirty = false;
    const float volume = knobs[Knob::volume], treble = knobs[Knob::treble], bass = knobs[Knob::bass],
                cut = knobs[Knob::cut];
    const bool topBoost = choiceIndex (knobs[Knob::ch]) == 1;

    tone.treble.target = std::max (treble / 10.0f, 0.001f);
    tone.mid.target = 1.0f;
    tone.bass.target = (float) std::exp (((double) bass / 10.0 - 1.0) * 3.4);
    volGain.target = (volume / 10.0f) * (volume / 10.0f);
    topBoostMix.target = topBoost ? 1.0f : 0.0f;
    normalMix.target = topBoost ? 0.0f : 1.0f;
    cutFreq.target = 12000.0f * std::pow (0.16666667f, cut / 10.0f);
}

// The first triode does not hang on the supply: each run of the sagging
// stages also steps the next run's first triode, in the loop of the second,
// so that the two biases' recursions overlap.
void Chime30Model::preampStages (float* x, int n)
{
    highgain::atWidestLevel ([this, x, n] { preamp (x, ahead.begin (x, n)); });
}

void Chime30Model::supplyStages (float* x, const float* s, int n)
{
    highgain::atWidestLevel ([this, x, s, n] { supply (x, s, n); });
}

GRIVO_WIDE_BODY void Chime30Model::preamp (float* x, int n)
{
    vintageTriodeRunFrom (triode1, x, n, [this, x] (int i) { return run (inHp, x[i]) * 1.4f; });
    runSections (x, n, v1Hp);
}

// Both channels and the third triode run on the sagging supply.
GRIVO_WIDE_BODY void Chime30Model::supply (float* x, const float* s, int n)
{
    if (! ahead.made (x))
        preamp (x, n);
    float* next = x + n;
    constexpr int runLength = SagSupply::runLength;
    float t[runLength], nrm[runLength];
    // TOP BOOST: a second triode, a soft clip and the tone stack.
    const bool madeNext = ahead.next (x, n) != 0;
    if (! madeNext)
        vintageTriodeRunFrom (triode2, t, n, [x, s] (int i) { return x[i] * 1.8f / s[i]; });
    else
    {
        // The curve's arguments: V2's, then the next run's V1's.
        RunArguments<2> kept;
        TriodeSteps v2 = vintageSteps (triode2), v1 = vintageSteps (triode1);
        for (int i = 0; i < n; ++i)
        {
            kept.step (v2, 0, i, x[i] * 1.8f / s[i]);
            kept.step (v1, 1, i, run (inHp, next[i]) * 1.4f);
        }
        v2.done();
        v1.done();
        kept.outputs (*triode2.curve, n, { t, next });
    }
    // The boosted channel's high-pass and the normal channel's low-pass side by side.
    {
        SectionPair pair (v2Hp, normalLp);
        for (int i = 0; i < n; ++i)
        {
            const SectionPair::F both = pair.run (SectionPair::F::of (t[i] * s[i], x[i]));
            t[i] = both[0];
            nrm[i] = both[1];
        }
        pair.done();
    }
    softClipRun (t, n, 1.1f);
    // The stack and the mix with the normal channel make the third triode's
    // drive in its bias loop.
    highgain::RunGlide boostMix (topBoostMix), plainMix (normalMix), volume (volGain);
    vintageTriodeRunFrom (triode3, x, n, [this, &t, &nrm, s, &boostMix, &plainMix, &volume] (int i)
    {
        const float boosted = (float) tone.step (t[i]);
        const float mixed = (3.4f * boosted * boostMix.step() + 1.15f * nrm[i] * plainMix.step()) * volume.step() * 3.5f;
        return mixed / s[i];
    });
    if (! madeNext)
    {
        for (int i = 0; i < n; ++i)
            x[i] = run (powerHp, run (cutLp, run (v3Hp, x[i] * s[i])));
        return;
    }
    // The third triode's high-pass and the next run's first one side by side.
    using F = SectionPair::F;
    SectionPair highPasses (v3Hp, v1Hp);
    for (int i = 0; i < n; ++i)
    {
        const F both = highPasses.run (F::of (x[i] * s[i], next[i]));
        x[i] = run (powerHp, run (cutLp, both[0]));
        next[i] = both[1];
    }
    highPasses.done();
}

} // namespace amp
