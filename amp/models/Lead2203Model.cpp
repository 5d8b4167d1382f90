/*
 * Describes one amplifier as tables of member pointers plus the sample loops that are its own. The
 * tables list the filters, glides and triodes, and parts hands them to the circuit base.
 * updateTargets turns knob positions into glide targets, which the loops and filters then
 * approach. The signal passes preampStages first, then supplyStages, which also takes the supply's
 * level for each sample.
 */
#include "amp/models/Lead2203Model.h"

#include "amp/FastMath.h"
#include "amp/models/HighGainStages.h"
#include "amp/models/ValveParts.h"

namespace amp
{

PanelTheme leadHeadPanel (std::uint32_t cap)
{
    PanelTheme t = paintedTheme ({ 0xff2a2a2c, 0xff0e0e0f, 0xffe9cf86, 0xffbf9845,
                                   0xff17130c, 0xfff2f0ea, cap, 0x80e8e4d8 });
    t.numbers = 1;
    return t;
}

namespace
{
const ModelFace& face()
{
    static const ModelFace f {
        "lead2203", "Lead 22/03", "Early-80s British 100W master volume: cold-clipper preamp, EL34",
        {
            ParamSpec::knob ("presence", "PRESENCE"),
            ParamSpec::knob ("bass", "BASS"),
            ParamSpec::knob ("middle", "MIDDLE", 6.0f),
            ParamSpec::knob ("treble", "TREBLE", 6.0f),
            ParamSpec::knob ("master", "MASTER"),
            ParamSpec::knob ("preamp", "PRE-AMP", 6.0f),
            ParamSpec::choice ("input", "INPUT", { "HIGH", "LOW" }, 0),
        },
        leadHeadPanel (0xffd8b864), 4, 0, 4.0f
    };
    return f;
}
} // namespace

Lead2203Model::Lead2203Model() : ValveCircuit (face()) {}

namespace
{
using M = Lead2203Model;
constexpr SectionPart<M> sections[] {
    { &M::inHp, Biquad::HighPass, 30, 0 },
    { &M::inShelf, Biquad::LowShelf, 90, 0, -6 },
    { &M::v1Hp, Biquad::HighPass, 20, 0 },
    { &M::bright, Biquad::HighShelf, 2000, 0 },
    { &M::v2Shelf, Biquad::LowShelf, 300, 0, -9 },
    { &M::v2Hp, Biquad::HighPass, 35, 0 },
    { &M::v3Hp, Biquad::HighPass, 25, 0 },
    { &M::v3Lp, Biquad::LowPass, 6800, 0 },
    { &M::powerHp, Biquad::HighPass, 30, 0 },
    { &M::presenceShelf, Biquad::HighShelf, 3500, 0 },
    { &M::resonance, Biquad::Peak, 100, 1, 2 },
};
// The stage loops step the first three, plain gains, once per sample. The two dB values set filter
// gains instead, so they are listed again as block glides and paired with their shelves, which
// therefore have no gain in the table above.
constexpr Glide M::* glides[] { &M::inputPad, &M::preampGain, &M::masterGain, &M::brightDb, &M::presenceDb };
constexpr Glide M::* blockGlides[] { &M::brightDb, &M::presenceDb };
constexpr FollowPart<M> follows[] { { &M::bright, &M::brightDb }, { &M::presenceShelf, &M::presenceDb } };
constexpr BiasShift M::* triodes[] { &M::triode1, &M::triode2, &M::triode3 };
} // namespace

const ValveCircuitParts<M> M::parts {
    { sections, glides, blockGlides, follows },
    triodes, &M::tone, &kStack2203,
    { -0.55f, 0.02f, 0.6f }, { -14.0f, 14.0f, 2.5f, 0.012f, 0.22f }, std::nullopt,
    1.3f, 0.542f
};

void Lead2203Model::updateTargets()
{
    dirty = false;
    tone.setTargets (linearPot (knobs[Knob::treble]), linearPot (knobs[Knob::middle]), bassPot (knobs[Knob::bass]));
    presenceDb.target = (knobs[Knob::presence] - 5.0f) * 1.7f;
    inputPad.target = choiceIndex (knobs[Knob::input]) == 1 ? 0.5011872f : 1.0f;
    // The knob spans 52 dB: 0 gives -30 dB, the default 6 gives +1.2 dB (a factor of 1.15) and 10
    // gives +22 dB.
    preampGain.target = std::pow (10.0f, (52.0f * knobs[Knob::preamp] / 10.0f - 30.0f) / 20.0f);
    const float m = knobs[Knob::master] / 10.0f;
    masterGain.target = m * m;
    // The bright shelf fades as the preamp is turned up, from 7.5 dB at 0 to 1.5 dB at 10.
    brightDb.target = (1.0f - knobs[Knob::preamp] / 10.0f) * 6.0f + 1.5f;
}

GRIVO_WIDE_BODY void Lead2203Model::preampRun (float* x, int n)
{
    highgain::RunGlide pad (inputPad);
    highgain::triodeRunFrom (triode1, x, n, [this, x, &pad] (int i) { return run (inShelf, run (inHp, x[i]) * pad.step()) * 2.8184f; });
    // V1's sections and the preamp gain go in V2's bias loop, on the supply.
}

// The sagging supply drives V2 and the cold V3 harder and lowers what they deliver.
GRIVO_WIDE_BODY void Lead2203Model::supplyRun (float* x, const float* s, int n)
{
    highgain::RunGlide preamp (preampGain), master (masterGain);
    // This holds one run, so n must not exceed SagSupply::runLength. Each s[i] is a divisor below
    // and must not be zero.
    float v[SagSupply::runLength];
    // Each stage's drive is made in its bias loop, from the stage before.
    highgain::triodeRunFrom (triode2, v, n, [this, x, s, &preamp] (int i)
    {
        // V1's sections and the gain: their recursions overlap V2's bias's.
        const float v1 = run (v2Shelf, run (bright, run (v1Hp, x[i])) * preamp.step());
        // Dividing by s raises the drive as the supply falls, and the next loop multiplies by s to
        // lower what this stage delivers: at s = 0.9 the drive is 1.11 times larger and the output
        // 0.9 times.
        return v1 * 1.9953f / s[i];
    });
    highgain::shaperRunFrom (triode3, v, n, [this, &v, s] (int i) { return run (v2Hp, v[i] * s[i]) * 3.1623f / s[i]; });
    for (int i = 0; i < n; ++i)
        x[i] = run (v3Lp, run (v3Hp, v[i] * s[i]));
    // Small signals pass at a slope of 1 and large ones level off at 1 / 1.1, about 0.91, before
    // they reach the stack.
    for (int i = 0; i < n; ++i)
        v[i] = fastmath::tanhInLoop (1.1f * x[i]) / 1.1f;
    for (int i = 0; i < n; ++i)
    {
        const float y = (float) tone.step ((double) v[i]);
        x[i] = run (powerHp, 3.0f * y * master.step());
    }
}

void Lead2203Model::preampStages (float* x, int n)
{
    highgain::atWidestLevel ([this, x, n] { preampRun (x, n); });
}

void Lead2203Model::supplyStages (float* x, const float* s, int n)
{
    highgain::atWidestLevel ([this, x, s, n] { supplyRun (x, s, n); });
}

} // namespace amp
