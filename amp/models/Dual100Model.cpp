/*
 * Runs a four-stage high-gain preamp with a tone stack and sets its gains from the knobs.
 * updateTargets() turns knob values into glide targets, which the audio loops approach step by
 * step. In the audio path preampStages() drives the first valve, and supplyStages() carries its
 * output through the other three, the tone stack and the master gain, following the supply level
 * s. The second pass begins with the filters that belong to the first valve's output, so it has to
 * come after the first on the same buffer.
 */
#include "amp/models/Dual100Model.h"
#include "amp/models/ValveParts.h"

#include "amp/FastMath.h"
#include "amp/models/HighGainStages.h"

#include <algorithm>
#include <cmath>

namespace amp
{

namespace
{
PanelTheme panel()
{
    PanelTheme t = paintedTheme ({ 0xff1c1c1e, 0xff070708, 0xff2a2b2e, 0xff121214,
                                   0xffe9eaec, 0xff141416, 0xffd8dbdf, 0x70c0c4ca });
    t.diamondPlate = true;
    return t;
}

const ModelFace& face()
{
    static const ModelFace f {
        "dual100", "Dual 100", "Early-90s American 100W: modern high gain, vintage/modern, diode or tube rectifier, 6L6",
        {
            ParamSpec::knob ("gain", "GAIN", 6.5f),
            ParamSpec::knob ("treble", "TREBLE", 6.0f),
            ParamSpec::knob ("mid", "MID", 4.0f),
            ParamSpec::knob ("bass", "BASS", 6.0f),
            ParamSpec::knob ("presence", "PRESENCE"),
            ParamSpec::knob ("master", "MASTER"),
            ParamSpec::choice ("mode", "MODE", { "VINTAGE", "MODERN" }, 1),
            ParamSpec::choice ("rect", "RECTIFIER", { "DIODE", "TUBE" }, 0),
        },
        panel(), 4, 0, 3.0f
    };
    return f;
}
} // namespace

Dual100Model::Dual100Model() : ValveCircuit (face()) {}

namespace
{
// A valve rectifier sags deeper and recovers slower than diodes.
const SagSupply::Curve diodeSupply { -12.0f, 14.0f, 2.0f, 0.01f, 0.18f };
const SagSupply::Curve tubeSupply { -17.0f, 10.0f, 3.2f, 0.018f, 0.32f };
constexpr float diodeMakeupDb = 1.5428572f;

using M = Dual100Model;
constexpr SectionPart<M> sections[] {
    { &M::inHp, Biquad::HighPass, 30.0, 0.0 },
    { &M::v1Hp, Biquad::HighPass, 18.0, 0.0 },
    { &M::bright, Biquad::HighShelf, 1500.0, 0.0 },
    { &M::v2Shelf, Biquad::LowShelf, 220.0, 0.0, -4.0 },
    { &M::v2Hp, Biquad::HighPass, 25.0, 0.0 },
    { &M::v3Hp, Biquad::HighPass, 45.0, 0.0 },
    { &M::v3Lp, Biquad::LowPass, 8500.0, 0.0 },
    { &M::v4Hp, Biquad::HighPass, 40.0, 0.0 },
    { &M::v4Lp, Biquad::LowPass, 7000.0, 0.0 },
    { &M::powerHp, Biquad::HighPass, 25.0, 0.0 },
    { &M::midScoop, Biquad::Peak, 650.0, 0.8 },
    { &M::presence, Biquad::HighShelf, 3000.0, 0.0 },
    { &M::lowPeak, Biquad::Peak, 85.0, 1.1, 3.0 },
    { &M::topPeak, Biquad::Peak, 5200.0, 1.5 },
};
constexpr Glide M::* glides[] { &M::preampGain, &M::v4Mix, &M::masterGain, &M::brightDb, &M::presenceDb,
                                &M::midDb, &M::lowDb, &M::outLevel };
// The glides that set section gains. v4Mix stays out although topPeak follows it, because
// supplyRun() steps it on each sample.
constexpr Glide M::* blockGlides[] { &M::brightDb, &M::presenceDb, &M::midDb, &M::lowDb };
// The top peak rises with the fourth stage's share.
constexpr FollowPart<M> follows[] {
    { &M::bright, &M::brightDb }, { &M::presence, &M::presenceDb }, { &M::midScoop, &M::midDb },
    { &M::lowPeak, &M::lowDb }, { &M::topPeak, &M::v4Mix, 2.5f },
};
constexpr BiasShift M::* triodes[] { &M::triode1, &M::triode2, &M::triode4, &M::triode3 };
} // namespace

// The rectifier's own supply is installed by the first updateTargets.
const ValveCircuitParts<M> M::parts {
    { sections, glides, blockGlides, follows },
    triodes, &M::tone, &kStackDual,
    { -0.6f, 0.02f, 0.6f }, diodeSupply, diodeMakeupDb,
    1.25f, 0.533f
};

void Dual100Model::updateTargets()
{
    dirty = false;
    const float g = knobs[Knob::gain] / 10.0f;
    const bool modern = choiceIndex (knobs[Knob::mode]) == 1;
    const bool tube = choiceIndex (knobs[Knob::rect]) == 1;

    // The floor keeps the treble and mid controls just above zero.
    tone.treble.target = std::max (knobs[Knob::treble] / 10.0f, 0.001f);
    tone.mid.target = std::max (knobs[Knob::mid] / 10.0f, 0.001f);
    // Exponential taper: 1 at knob 10, about 0.18 at 5 and 0.033 at 0.
    tone.bass.target = (float) std::exp (((double) knobs[Knob::bass] / 10.0 - 1.0) * 3.4);

    // Gain is linear in decibels. At knob 6.5, MODERN gives 54 * 0.65 - 34 = 1.1 dB and VINTAGE 46
    // * 0.65 - 32 = -2.1 dB.
    preampGain.target = modern ? std::pow (10.0f, (54.0f * g - 34.0f) / 20.0f)
                               : std::pow (10.0f, (46.0f * g - 32.0f) / 20.0f);
    v4Mix.target = modern ? 1.0f : 0.0f;
    brightDb.target = modern ? 3.0f : 1.5f;
    midDb.target = modern ? -4.5f : -1.0f;
    lowDb.target = modern ? 4.5f : 2.5f;
    outLevel.target = tube ? (modern ? 0.779f : 1.0824001f) : (modern ? 0.95f : 1.32f);

    // Square law: knob 5 gives 0.25, about -12 dB.
    masterGain.target = (knobs[Knob::master] / 10.0f) * (knobs[Knob::master] / 10.0f);
    presenceDb.target = (knobs[Knob::presence] - 5.0f) * 1.8f;

    // The smoothed reduction carries over, so the switch itself does not click.
    if (rectState != (tube ? 1 : 0))
    {
        // The curve is installed only on a change. prepareOwn() sets the state to -1, which
        // matches neither setting, so the next update installs one.
        rectState = tube ? 1 : 0;
        if (tube)
            powerAmp.sag.setCurve (tubeSupply, SagSupply::makeupFor (tubeSupply));
        else
            powerAmp.sag.setCurve (diodeSupply, diodeMakeupDb);
    }
}

GRIVO_WIDE_BODY void Dual100Model::preampRun (float* x, int n)
{
    highgain::triodeRunFrom (triode1, x, n, [this, x] (int i) { return run (inHp, x[i]) * 2.8184f; });
    // V1's sections and the preamp gain go in V2's bias loop, on the supply.
}

// V2 to V4 run on the sagging supply; MODERN adds V4.
GRIVO_WIDE_BODY void Dual100Model::supplyRun (float* x, const float* s, int n)
{
    // RunGlide refers to the member glides, so a moving glide advances the member itself and
    // nothing has to be copied back after the run.
    highgain::RunGlide preamp (preampGain), w4Mix (v4Mix), master (masterGain);
    // Holds one run, so n must not exceed SagSupply::runLength.
    float v[SagSupply::runLength];
    // Each stage's drive is made in its bias loop, from the stage before.
    highgain::triodeRunFrom (triode2, v, n, [this, x, s, &preamp] (int i)
    {
        // V1's sections and the gain: their recursions overlap V2's bias's.
        const float v1 = run (v2Shelf, run (bright, run (v1Hp, x[i])) * preamp.step());
        // Dividing the drive by s and multiplying the stage's output by s scales the clipping
        // level with the supply. At s = 0.8 a drive of 1.0 enters the curve as 1.25, and the
        // result shrinks by 0.8: small signals keep their gain while loud ones clip sooner.
        return v1 * 2.5119f / s[i];
    });
    // v is both source and destination. That works because the stage reads all its drives before
    // it writes an output.
    highgain::shaperRunFrom (triode3, v, n, [this, &v, s] (int i) { return run (v2Hp, v[i] * s[i]) * 3.9811f / s[i]; });
    highgain::triodeRunFrom (triode4, v, n, [this, x, &v, s] (int i)
    {
        // Keeps V3's filtered output in x for the blend below while it also drives V4. The V1
        // signal that x held has been used up by the V2 run.
        x[i] = run (v3Lp, run (v3Hp, v[i] * s[i]));
        return x[i] * 3.1623f / s[i];
    });
    for (int i = 0; i < n; ++i)
    {
        const float c = x[i];
        // V4 and its filters run even when its share is zero, so their state is current when MODE
        // brings the stage in.
        const float e4 = run (v4Lp, run (v4Hp, v[i] * s[i]));
        const float w4 = w4Mix.step();
        x[i] = (e4 * w4 + (1.0f - w4) * c) * 1.1f;
    }
    // The 1.1 before the tanh and the division after it cancel for small signals, while peaks
    // level off at 1 / 1.1, about 0.91.
    for (int i = 0; i < n; ++i)
        x[i] = fastmath::tanhInLoop (x[i]) / 1.1f;
    for (int i = 0; i < n; ++i)
    {
        // The tone stack and the filters after it are recursive, so samples must pass in order,
        // with one master step for each.
        const float y = (float) tone.step (x[i]);
        x[i] = run (midScoop, run (powerHp, y * 3.2f * master.step()));
    }
}

void Dual100Model::preampStages (float* x, int n)
{
    // The wrapper picks the instruction set and the loop body is inlined into it. Calling
    // preampRun() directly would give the same samples at the baseline set.
    highgain::atWidestLevel ([this, x, n] { preampRun (x, n); });
}

void Dual100Model::supplyStages (float* x, const float* s, int n)
{
    highgain::atWidestLevel ([this, x, s, n] { supplyRun (x, s, n); });
}

} // namespace amp
