/*
 * Runs a two-input valve head: each input passes its own triode and volume, and their sum goes
 * through a third triode and the tone stack on the sagging supply, then the power pair and
 * speaker. Dirty knobs become glide targets before a block plays. Preparing must come before
 * playing, since it designs the filters, sets the glide times and ends in a reset.
 */
#include "amp/models/SuperCircuit.h"

#include "amp/AmpModel.h"
#include "amp/FastMath.h"
#include "amp/models/ValveParts.h"

namespace amp
{

namespace
{
    constexpr float charge = 0.25f, floorBias = -0.79999995f;
    const SagSupply::Curve supplyCurve { -16.0f, 14.0f, 2.5f, 0.012f, 0.25f };
    const PushPullSpec powerSpec { -0.5f, 0.02f, 0.8f };
}

const SuperVoice kSuper59Voice {
    &kStack1959, 2.5119f, 2.5119f, 4.4668f,
    12, 5200, 90, -6, 15, 25, 8000, 30,
    true, 0.346f
};

// Here both inputs get the same gain, low shelf (1.5 dB at 120 Hz) and 6 Hz high-pass, so before
// the volumes they differ only in the first one's 4600 Hz low-pass.
const SuperVoice kSuperBass70Voice {
    &kStack1992, 2.1135f, 2.1135f, 4.4668f,
    6, 4600, 120, 1.5, 6, 10, 7000, 14,
    false, 0.39f
};

void SuperCircuit::prepare (double rate)
{
    powerAmp.prepare (rate, powerSpec, supplyCurve);

    for (auto* t : { &triode1, &triode2, &triode3 })
        t->prepare (rate);

    const auto& v = *voice;
    designSection (inHp, Biquad::HighPass, rate, 20, 0, 0);
    designSection (ch1Shelf, Biquad::LowShelf, rate, 120, 0, 1.5);
    designSection (ch1Hp, Biquad::HighPass, rate, v.ch1Hp, 0, 0);
    designSection (ch1Lp, Biquad::LowPass, rate, v.ch1Lp, 0, 0);
    designSection (ch2Shelf, Biquad::LowShelf, rate, v.ch2ShelfFreq, 0, v.ch2ShelfDb);
    designSection (ch2Hp, Biquad::HighPass, rate, v.ch2Hp, 0, 0);
    designSection (bright, Biquad::HighShelf, rate, 1200, 0, 0);
    designSection (v3Hp, Biquad::HighPass, rate, v.v3Hp, 0, 0);
    designSection (v3Lp, Biquad::LowPass, rate, v.v3Lp, 0, 0);
    designSection (powerHp, Biquad::HighPass, rate, v.powerHp, 0, 0);
    designSection (presenceShelf, Biquad::HighShelf, rate, 3200, 0, 0);
    designSection (resonance, Biquad::Peak, rate, 90, 1, 3);

    for (auto* g : { &vol1Gain, &vol2Gain, &brightDb, &presenceDb })
        g->setTime (0.02, rate);

    tone.prepare (rate, *v.stack);

}

void SuperCircuit::updateTargets (const Knobs& k)
{
    tone.setTargets (linearPot (k[treble]), linearPot (k[middle]), bassPot (k[bass]));
    presenceDb.target = (k[presence] - 5.0f) * 1.7f;

    // One input alone plays a little louder than the two jumped together.
    float w1 = 0.5f, w2 = 0.5f;
    switch (choiceIndex (k[ch]))
    {
        case 0: w1 = 0.7f; w2 = 0.0f; break;
        case 1: w1 = 0.0f; w2 = 0.7f; break;
        default: break;
    }
    // The 2.2 power makes the volume rise slowly at first: a knob at 5 gives about 0.218 before
    // the input's weight.
    vol1Gain.target = std::pow (k[vol1] / 10.0f, 2.2f) * w1;
    vol2Gain.target = std::pow (k[vol2] / 10.0f, 2.2f) * w2;
    // Turning VOLUME II down raises the shelf: 12 dB at 0, 3.6 dB at 7, none at 10.
    brightDb.target = voice->brightFollowsVolume ? (1.0f - k[vol2] / 10.0f) * 12.0f : 0.0f;
}

void SuperCircuit::reset (const Knobs& knobs)
{
    for (auto* s : { &inHp, &ch1Shelf, &ch1Hp, &ch1Lp, &ch2Shelf, &ch2Hp, &bright, &v3Hp, &v3Lp, &powerHp, &presenceShelf, &resonance })
        s->reset();
    for (auto* t : { &triode1, &triode2, &triode3 })
        t->reset();
    powerAmp.reset();
    tone.restart();

    // The targets come first, then the glides jump to them, then the shelves take the settled
    // values; otherwise the first block would slide in from old settings.
    updateTargets (knobs);
    for (auto* g : { &vol1Gain, &vol2Gain, &brightDb, &presenceDb })
        g->snap();
    tone.snap();
    tone.advance (0);
    followGain (bright, brightDb.value);
    followGain (presenceShelf, presenceDb.value);
}

void SuperCircuit::process (float* samples, int n, int cabinet)
{
    powerAmp.speaker.followCabinet (cabinet);
    inSubBlocks (samples, n, [this] (float* x, int m) { subBlock (x, m); });
}

void SuperCircuit::subBlock (float* x, int n)
{
    followGain (bright, brightDb.advance (n));
    followGain (presenceShelf, presenceDb.advance (n));
    tone.advance (n);

    // Each input through its own triode, then the volumes mix them.
    const auto& v = *voice;
    for (int i = 0; i < n; ++i)
    {
        // Both inputs use this one result, because a second run of the high-pass on the same
        // sample would move its state twice.
        const float x1 = run (inHp, x[i]);
        const float a = run (ch1Lp, run (ch1Hp, triode1.process (run (ch1Shelf, x1) * v.v1Gain, charge, floorBias)));
        const float b = run (bright, run (ch2Hp, triode2.process (run (ch2Shelf, x1) * v.v2Gain, charge, floorBias)));
        x[i] = vol1Gain.step() * a + vol2Gain.step() * b;
    }

    powerAmp.supplyRuns (x, n, [this] (float* y, const float* s, int m) { supplyStages (y, s, m); });
    for (int i = 0; i < n; ++i)
        x[i] *= 1.8f;
    powerAmp.play (x, n, [this] (float* y, int m) { runSections (y, m, presenceShelf, resonance); });
    for (int i = 0; i < n; ++i)
        x[i] *= v.outputScale;
}

// V3 and the stack on the sagging supply.
void SuperCircuit::supplyStages (float* x, const float* s, int n)
{
    const float gain = voice->v3Gain;
    // Dividing by the supply and multiplying back scales the triode's range: at a supply of 0.8, a
    // drive of 0.4 meets the curve as 0.5, and the output shrinks to 0.8 of its size.
    for (int i = 0; i < n; ++i)
        x[i] = triode3.process (x[i] * gain / s[i], charge, floorBias) * s[i];
    runSections (x, n, v3Hp, v3Lp);
    for (int i = 0; i < n; ++i)
    {
        // The clip has unity slope for small signals and levels off near 0.91, which bounds what
        // the stack receives.
        const float y = (float) tone.process ((double) (fastmath::tanh (1.1f * x[i]) / 1.1f));
        x[i] = run (powerHp, 3.0f * y);
    }
}

PanelTheme superHeadPanel()
{
    PanelTheme t;
    t.panelTop = 0xff2c2622;
    t.panelBottom = 0xff120f0d;
    t.stripTop = 0xfff6e2a2;
    t.stripBottom = 0xffd8b25a;
    t.ink = 0xff1b140a;
    t.titleInk = 0xfff3ead2;
    t.cap = 0xffe2c36f;
    t.outline = 0xccf3ead2;
    t.numbers = 2;
    return t;
}

void SuperHeadModel::prepare (double rate, int)
{
    sampleRate = rate;
    circuit.prepare (rate);
    // The knobs must hold their values before the reset below, which snaps the glides to them.
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void SuperHeadModel::reset()
{
    // The circuit's reset works out the targets from the knobs itself, so the dirty flag can be
    // cleared after it.
    circuit.reset (knobs);
    dirty = false;
}

void SuperHeadModel::process (float* samples, int n)
{
    if (dirty)
        updateTargets();
    circuit.process (samples, n, cabinet);
}

} // namespace amp
