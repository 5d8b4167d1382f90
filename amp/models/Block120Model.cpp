/*
 * Turns twelve knob values into smoothed targets and plays a two-channel valve amplifier's preamp
 * over short runs of samples. The tables name the model's filters, glides and bias stages by
 * member pointer, and parts hands them to the shared valve circuit. updateTargets sets targets
 * only; the sample loops and the sub-block tables move the values towards them. supplyStages
 * enters supplyRun, which plays the rhythm path, the lead path or a blend of both, then a soft
 * clip, the tone stack and a high-pass. Work buffers hold SagSupply::runLength samples, so a run
 * must not be longer, and the supply s is a divisor, so it must not be zero.
 */
#include "amp/models/Block120Model.h"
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
    PanelTheme t = paintedTheme ({ 0xff1e1e20, 0xff0a0a0b, 0xffdfe1e3, 0xffb9bcc0,
                                   0xff111111, 0xffeeeeec, 0xff1a1a1a, 0x70c8ccd0 });
    t.kstyle = 6;
    t.groupBoxes = 1;
    t.badgePlate = true;
    t.badge = "120";
    // The ranges count the stacked BRIGHT and CRUNCH switches as one place: the lead pre gain is
    // place 2 here, though its parameter index is 3.
    t.groups = {
                 { 0, 1, "RHYTHM", 0x00000000 },
                 { 2, 2, "LEAD", 0x00000000 },
                 { 3, 5, "EQUALIZATION", 0x00000000 },
                 { 6, 6, "RHYTHM", 0x00000000 },
                 { 7, 7, "LEAD", 0x00000000 },
                 { 8, 9, "POWER AMP", 0x00000000 } };
    return t;
}

const ModelFace& face()
{
    // Static because CircuitModel keeps a reference to the face, not a copy. The parameters must
    // stand in the order of knobIds, since knobs are stored by index and read by id.
    static const ModelFace f {
        "block120", "Block 120", "Early-90s American 120W high gain: tight, aggressive, rhythm and lead channels, 6L6",
        {
            ParamSpec::knob ("rpre", "PRE GAIN", 4.0f),
            stacked (ParamSpec::toggleSwitch ("bright", "BRIGHT")),
            stacked (ParamSpec::toggleSwitch ("crunch", "CRUNCH")),
            ParamSpec::knob ("lpre", "PRE GAIN ", 6.5f),
            ParamSpec::knob ("low", "LOW", 6.0f),
            ParamSpec::knob ("mid", "MID"),
            ParamSpec::knob ("high", "HIGH", 6.0f),
            ParamSpec::knob ("rpost", "POST GAIN", 4.0f),
            ParamSpec::knob ("lpost", "POST GAIN ", 3.5f),
            ParamSpec::knob ("resonance", "RESONANCE"),
            ParamSpec::knob ("presence", "PRESENCE"),
            ParamSpec::choice ("ch", "CHANNEL", { "RHYTHM", "LEAD" }, 1),
        },
        panel(), 4, 0, 3.0f
    };
    return f;
}
} // namespace

Block120Model::Block120Model() : ValveCircuit (face()) {}

namespace
{
using M = Block120Model;
// Frequencies are in Hz. The bright, presence and resonance shelves start at 0 dB and take their
// gain from follows; l1Shelf stays at its fixed -8 dB.
constexpr SectionPart<M> sections[] {
    { &M::inHp, Biquad::HighPass, 40.0, 0.0 },
    { &M::r1Hp, Biquad::HighPass, 25.0, 0.0 },
    { &M::bright, Biquad::HighShelf, 2000.0, 0.0 },
    { &M::r2Hp, Biquad::HighPass, 50.0, 0.0 },
    { &M::r3Lp, Biquad::LowPass, 8000.0, 0.0 },
    { &M::l1Hp, Biquad::HighPass, 40.0, 0.0 },
    { &M::l1Shelf, Biquad::LowShelf, 300.0, 0.0, -8.0 },
    { &M::l2Hp, Biquad::HighPass, 90.0, 0.0 },
    { &M::l2Lp, Biquad::LowPass, 9000.0, 0.0 },
    { &M::l3Hp, Biquad::HighPass, 70.0, 0.0 },
    { &M::l3Lp, Biquad::LowPass, 7000.0, 0.0 },
    { &M::l4Hp, Biquad::HighPass, 50.0, 0.0 },
    { &M::l4Lp, Biquad::LowPass, 6500.0, 0.0 },
    { &M::powerHp, Biquad::HighPass, 30.0, 0.0 },
    { &M::presence, Biquad::HighShelf, 3000.0, 0.0 },
    { &M::resonance, Biquad::LowShelf, 100.0, 0.0 },
};
constexpr Glide M::* glides[] { &M::rhythmGain, &M::leadGain, &M::rhythmPost, &M::leadPost, &M::crunchMix,
                                &M::leadMix, &M::brightDb, &M::presenceDb, &M::resonanceDb };
// These set filter gains, so they advance once per sub-block. The other six are stepped per sample
// in the paths and supplyRun, and would move twice if listed here.
constexpr Glide M::* blockGlides[] { &M::brightDb, &M::presenceDb, &M::resonanceDb };
constexpr FollowPart<M> follows[] {
    { &M::bright, &M::brightDb }, { &M::presence, &M::presenceDb }, { &M::resonance, &M::resonanceDb },
};
constexpr BiasShift M::* triodes[] { &M::rhythm1, &M::rhythm2, &M::lead1, &M::lead2, &M::lead4,
                                     &M::rhythm3, &M::lead3, &M::lead5 };
} // namespace

// Rows keeps only a pointer and a count, so the tables must outlive this object, as
// namespace-scope constants do.
const ValveCircuitParts<M> M::parts {
    { sections, glides, blockGlides, follows },
    triodes, &M::tone, &kStack5150,
    { -0.6f, 0.02f, 0.6f }, { -13.0f, 14.0f, 2.5f, 0.01f, 0.2f }, std::nullopt,
    1.3f, 0.5f
};

void Block120Model::updateTargets()
{
    dirty = false;
    const float rpre = knobs[Knob::rpre], lpre = knobs[Knob::lpre], low = knobs[Knob::low], mid = knobs[Knob::mid],
                high = knobs[Knob::high], rpost = knobs[Knob::rpost], lpost = knobs[Knob::lpost];

    // The floor keeps the treble and mid settings above zero with the knob fully down.
    tone.treble.target = std::max (high / 10.0f, 0.001f);
    tone.mid.target = std::max (mid / 10.0f, 0.001f);
    // An exponential taper: 10 gives 1, 6 gives about 0.26 and 0 about 0.033, so it needs no
    // floor.
    tone.bass.target = (float) std::exp (((double) low / 10.0 - 1.0) * 3.4);

    // Linear in dB: 0 gives -32 dB, the default 4 gives -16 dB (about 0.16) and 10 gives +8 dB.
    rhythmGain.target = std::pow (10.0f, (40.0f * rpre / 10.0f - 32.0f) / 20.0f);
    leadGain.target = std::pow (10.0f, (46.0f * lpre / 10.0f - 34.0f) / 20.0f);
    // A square taper: 4 gives 0.16, and 0 silences the channel.
    rhythmPost.target = (rpost / 10.0f) * (rpost / 10.0f);
    leadPost.target = (lpost / 10.0f) * (lpost / 10.0f);
    crunchMix.target = choiceIndex (knobs[Knob::crunch]) == 1 ? 1.0f : 0.0f;
    brightDb.target = choiceIndex (knobs[Knob::bright]) == 1 ? 6.0f : 0.0f;
    leadMix.target = choiceIndex (knobs[Knob::ch]) == 1 ? 1.0f : 0.0f;
    // 0.9 dB per knob step, so 10 gives a 9 dB shelf.
    presenceDb.target = 0.9f * knobs[Knob::presence];
    resonanceDb.target = 0.9f * knobs[Knob::resonance];
}

// From the second stage on, the drive is divided by s and the output multiplied by it again. At s
// = 0.8 a stage is driven 1.25 times as hard and its output scaled to 0.8, so it clips earlier as
// the supply sags.
GRIVO_WIDE_BODY void Block120Model::rhythmPath (const float* t, const float* s, float* out, int n)
{
    highgain::RunGlide gain (rhythmGain), crunchShare (crunchMix), post (rhythmPost);
    float a[SagSupply::runLength], v[SagSupply::runLength];
    // Each stage's drive is made in its bias loop, from the stage before.
    highgain::triodeRunFrom (rhythm1, a, n, [t] (int i) { return t[i] * 2.8184f; });
    highgain::triodeRunFrom (rhythm2, a, n, [this, &a, s, &gain] (int i)
    {
        float u = run (bright, run (r1Hp, a[i]));
        u = u * gain.step();
        return u * 2.5119f / s[i];
    });
    highgain::shaperRunFrom (rhythm3, v, n, [this, &a, s] (int i)
    {
        // Written back on purpose: a keeps the filtered second-stage signal, which the last loop
        // needs as the sound without crunch.
        a[i] = run (r2Hp, a[i] * s[i]);
        return a[i] * 3.1623f / s[i];
    });
    for (int i = 0; i < n; ++i)
    {
        // The third stage and this low-pass run even with crunch off, so their state is current
        // when the switch fades in.
        const float c = run (r3Lp, v[i] * s[i]);
        const float crunch = crunchShare.step();
        out[i] = (crunch * c + (1.0f - crunch) * a[i]) * 1.6f * post.step();
    }
}

GRIVO_WIDE_BODY void Block120Model::leadPath (const float* t, const float* s, float* out, int n)
{
    highgain::RunGlide gain (leadGain), post (leadPost);
    float v[SagSupply::runLength];
    // Each stage's drive is made in its bias loop, from the stage before.
    highgain::triodeRunFrom (lead1, v, n, [t] (int i) { return t[i] * 2.8184f; });
    highgain::triodeRunFrom (lead2, v, n, [this, &v, s, &gain] (int i)
    {
        float u = run (l1Hp, v[i]);
        u = u * gain.step();
        // The shelf cuts the lows after the gain but before the second stage, so they drive its
        // curve less.
        u = run (l1Shelf, u);
        return u * 2.8184f / s[i];
    });
    highgain::shaperRunFrom (lead3, v, n, [this, &v, s] (int i) { return run (l2Lp, run (l2Hp, v[i] * s[i])) * 3.5481f / s[i]; });
    highgain::triodeRunFrom (lead4, v, n, [this, &v, s] (int i) { return run (l3Lp, run (l3Hp, v[i] * s[i])) * 2.5119f / s[i]; });
    highgain::shaperRunFrom (lead5, v, n, [this, &v, s] (int i) { return run (l4Lp, run (l4Hp, v[i] * s[i])) * 2.2387f / s[i]; });
    for (int i = 0; i < n; ++i)
        out[i] = s[i] * v[i] * 1.4f * post.step();
}

GRIVO_WIDE_BODY void Block120Model::supplyRun (float* x, const float* s, int n)
{
    float t[SagSupply::runLength];
    std::copy (x, x + n, t);

    // A channel whose weight is exactly zero does not run at all. While the
    // weight glides, both run and it moves per sample.
    float w[SagSupply::runLength];
    for (int i = 0; i < n; ++i)
        w[i] = leadMix.step();
    // Both ends are tested, so a run in which the weight leaves or reaches its end value is still
    // blended. This reads w[n - 1], so n must be at least 1.
    if (w[0] <= 0.0f && w[n - 1] <= 0.0f)
        rhythmPath (t, s, x, n);
    else if (w[0] >= 1.0f && w[n - 1] >= 1.0f)
        leadPath (t, s, x, n);
    else
    {
        // Rhythm needs its own buffer because lead writes into x. The weights sum to one: 0.25
        // gives three quarters rhythm and one quarter lead.
        float r[SagSupply::runLength];
        rhythmPath (t, s, r, n);
        leadPath (t, s, x, n);
        for (int i = 0; i < n; ++i)
            x[i] = (1.0f - w[i]) * r[i] + w[i] * x[i];
    }

    softClipRun (x, n, 1.1f);
    for (int i = 0; i < n; ++i)
    {
        const float y = (float) tone.step (x[i]);
        x[i] = run (powerHp, 3.0f * y);
    }
}

void Block120Model::supplyStages (float* x, const float* s, int n)
{
    // The level is chosen once around the whole run, not for each stage.
    highgain::atWidestLevel ([this, x, s, n] { supplyRun (x, s, n); });
}

} // namespace amp
