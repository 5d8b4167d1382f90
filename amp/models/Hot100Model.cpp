/*
 * Plays a three-channel valve amplifier by giving ValveCircuit tables of filters and glides and
 * two stage callbacks. updateTargets turns the knobs into glide targets, which the sample loops
 * approach step by step. preampStages takes the input through the first triode, and supplyStages
 * carries the same buffer on through the later stages, tone stack and master, so it must come
 * second. Filters and triodes keep their state between calls, so samples must arrive in order.
 */
#include "amp/models/Hot100Model.h"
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
    PanelTheme t = paintedTheme ({ 0xff202022, 0xff0a0a0b, 0xfff3f4f5, 0xffdcdee1,
                                   0xff121214, 0xfff4f5f6, 0xffd4d6d9, 0x90d0d4d9 });
    t.kstyle = 8;
    t.darkTitlePlate = true;
    return t;
}

const ModelFace& face()
{
    // Built once, at the first call. The order of the channel names matters: updateTargets tests
    // their index, 0 to 2.
    static const ModelFace f {
        "hot100", "Hot 100", "Hot-rodded American 100W: cascaded high gain, clean/crunch/overdrive, 6L6",
        {
            ParamSpec::knob ("preamp", "PREAMP", 6.0f),
            ParamSpec::knob ("bass", "BASS"),
            ParamSpec::knob ("middle", "MIDDLE", 6.0f),
            ParamSpec::knob ("treble", "TREBLE", 6.0f),
            ParamSpec::knob ("master", "MASTER"),
            ParamSpec::knob ("presence", "PRESENCE"),
            ParamSpec::choice ("ch", "CHANNEL", { "CLEAN", "CRUNCH", "OVERDRIVE" }, 2),
        },
        panel(), 4, 0, 4.0f
    };
    return f;
}
} // namespace

Hot100Model::Hot100Model() : ValveCircuit (face()) {}

namespace
{
using M = Hot100Model;
// The gains of bright and presence are left at zero here because their glides set them through the
// follows table.
constexpr SectionPart<M> sections[] {
    { &M::inHp, Biquad::HighPass, 35.0, 0.0 },
    { &M::v1Hp, Biquad::HighPass, 20.0, 0.0 },
    { &M::bright, Biquad::HighShelf, 1800.0, 0.0 },
    { &M::v2Shelf, Biquad::LowShelf, 250.0, 0.0, -7.0 },
    { &M::v2Hp, Biquad::HighPass, 30.0, 0.0 },
    { &M::v3Hp, Biquad::HighPass, 60.0, 0.0 },
    { &M::v3Lp, Biquad::LowPass, 7500.0, 0.0 },
    { &M::v4Hp, Biquad::HighPass, 45.0, 0.0 },
    { &M::v4Lp, Biquad::LowPass, 6500.0, 0.0 },
    { &M::powerHp, Biquad::HighPass, 30.0, 0.0 },
    { &M::presence, Biquad::HighShelf, 3300.0, 0.0 },
    { &M::resonance, Biquad::Peak, 90.0, 1.0, 2.0 },
};
constexpr Glide M::* glides[] { &M::preampGain, &M::clipMix, &M::v4Mix, &M::chGain, &M::masterGain,
                                &M::brightDb, &M::presenceDb };
// No sample loop here steps these two: they move filter gains, not samples.
constexpr Glide M::* blockGlides[] { &M::brightDb, &M::presenceDb };
constexpr FollowPart<M> follows[] { { &M::bright, &M::brightDb }, { &M::presence, &M::presenceDb } };
constexpr BiasShift M::* triodes[] { &M::triode1, &M::triode2, &M::triode4, &M::triode3 };
} // namespace

const ValveCircuitParts<M> M::parts {
    { sections, glides, blockGlides, follows },
    triodes, &M::tone, &kStackSLO,
    { -0.55f, 0.02f, 0.6f }, { -13.0f, 14.0f, 2.5f, 0.01f, 0.2f }, 2.1728573f,
    1.2f, 0.542f
};

// Sets targets only, so a knob move glides instead of jumping.
void Hot100Model::updateTargets()
{
    dirty = false;
    const float p = knobs[Knob::preamp] / 10.0f;
    const int c = choiceIndex (knobs[Knob::ch]);

    tone.treble.target = std::max (knobs[Knob::treble] / 10.0f, 0.001f);
    tone.mid.target = std::max (knobs[Knob::middle] / 10.0f, 0.001f);
    // Exponential pot law: 10 gives 1, 5 gives about 0.18 and 0 about 0.033, never zero.
    tone.bass.target = (float) std::exp (((double) knobs[Knob::bass] / 10.0 - 1.0) * 3.4);

    // CLEAN runs V1 and V2 only, CRUNCH adds the shaper, OVERDRIVE the fourth
    // stage as well; anything else plays as OVERDRIVE without the fourth stage.
    const float slope = c == 0 ? 34.0f : (c == 1 ? 44.0f : 52.0f);
    // Every channel starts at -30 dB and differs in slope. At PREAMP 6, OVERDRIVE gets 52 * 0.6 -
    // 30 = 1.2 dB, a factor of about 1.15, and CLEAN -9.6 dB.
    preampGain.target = std::pow (10.0f, (slope * p - 30.0f) / 20.0f);
    // On CLEAN the shelf falls from 8 dB at PREAMP 0 to 2 dB at 10.
    brightDb.target = c == 0 ? (1.0f - p) * 6.0f + 2.0f : 2.0f;
    clipMix.target = c >= 1 ? 1.0f : 0.0f;
    v4Mix.target = c == 2 ? 1.0f : 0.0f;
    chGain.target = c == 0 ? 2.5f : 1.0f;

    // Squared taper: MASTER 5 gives 0.25.
    masterGain.target = (knobs[Knob::master] / 10.0f) * (knobs[Knob::master] / 10.0f);
    presenceDb.target = (knobs[Knob::presence] - 5.0f) * 1.7f;
}

GRIVO_WIDE_BODY void Hot100Model::preampRun (float* x, int n)
{
    highgain::triodeRunFrom (triode1, x, n, [this, x] (int i) { return run (inHp, x[i]) * 2.8184f; });
    // V1's sections and the preamp gain go in V2's bias loop, on the supply.
}

// V2, the shaper and V4 run on the sagging supply; the channel sets how many
// of them sound.
GRIVO_WIDE_BODY void Hot100Model::supplyRun (float* x, const float* s, int n)
{
    highgain::RunGlide preamp (preampGain), clip (clipMix), w4Mix (v4Mix), channel (chGain), master (masterGain);
    // Holds one supply run, so n must not exceed SagSupply::runLength.
    float v[SagSupply::runLength];
    // Each stage's drive is made in its bias loop, from the stage before.
    highgain::triodeRunFrom (triode2, x, n, [this, x, s, &preamp] (int i)
    {
        // V1's sections and the gain: their recursions overlap V2's bias's.
        const float v1 = run (v2Shelf, run (bright, run (v1Hp, x[i])) * preamp.step());
        // Dividing the drive by the supply and multiplying the output by it makes a sagging stage
        // distort sooner and deliver less: at 0.8 the drive rises 1.25 times.
        return v1 * 2.2387f / s[i];
    });
    highgain::shaperRunFrom (triode3, v, n, [this, x, s] (int i)
    {
        // Written back because the blend below needs the filtered second stage as its dry side.
        x[i] = run (v2Hp, x[i] * s[i]);
        return x[i] * 3.5481f / s[i];
    });
    highgain::triodeRunFrom (triode4, v, n, [this, x, &v, s, &clip] (int i)
    {
        // The shaper's output is still read from v here; after this run v holds the fourth
        // stage's. Shaper and filters run even when faded out, so their state is current when a
        // channel change fades them in.
        const float a = x[i];
        const float c = run (v3Lp, run (v3Hp, v[i] * s[i]));
        const float clipped = clip.step();
        x[i] = c * clipped + (1.0f - clipped) * a;
        return x[i] * 2.8184f / s[i];
    });
    for (int i = 0; i < n; ++i)
    {
        const float mixed = x[i];
        const float e4 = run (v4Lp, run (v4Hp, v[i] * s[i]));
        const float w4 = w4Mix.step();
        x[i] = (e4 * w4 + (1.0f - w4) * mixed) * 1.1f;
    }
    // With the 1.1 applied above, small signals pass at unity gain and peaks stay within about
    // 0.91.
    for (int i = 0; i < n; ++i)
        x[i] = fastmath::tanhInLoop (x[i]) / 1.1f;
    for (int i = 0; i < n; ++i)
    {
        const float y = (float) tone.step (x[i]);
        x[i] = run (powerHp, y * 3.0f * channel.step() * master.step());
    }
}

void Hot100Model::preampStages (float* x, int n)
{
    highgain::atWidestLevel ([this, x, n] { preampRun (x, n); });
}

void Hot100Model::supplyStages (float* x, const float* s, int n)
{
    highgain::atWidestLevel ([this, x, s, n] { supplyRun (x, s, n); });
}

} // namespace amp
