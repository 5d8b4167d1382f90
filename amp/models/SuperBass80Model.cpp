#include "amp/models/SuperBass80Model.h"

#include "amp/models/Lead2203Model.h"

#include "amp/FastMath.h"
#include "amp/models/ValveParts.h"

namespace amp
{

namespace
{
    constexpr float charge = 0.25f, floorBias = -0.79999995f;
    const SagSupply::Curve supplyCurve { -15.0f, 14.0f, 2.4f, 0.012f, 0.25f };
    const PushPullSpec powerSpec { -0.55f, 0.02f, 0.7f };
}

namespace
{
const ModelFace& face()
{
    static const ModelFace f {
        "superbass80", "Super 92 80's", "Early-80s British 100W bass head (JCM800 era): swept middle, slope control, no master volume, EL34",
        {
            ParamSpec::knob ("slope", "SLOPE"),
            withCentreMark (ParamSpec::knob ("bass", "BASS")),
            ParamSpec::knob ("middle", "MIDDLE", 6.0f),
            ParamSpec::knob ("frequency", "MID SWEEP"),
            withCentreMark (ParamSpec::knob ("treble", "TREBLE", 5.5f)),
            ParamSpec::knob ("volume", "VOLUME", 6.0f),
            ParamSpec::choice ("input", "INPUT", { "HIGH", "LOW" }, 0),
        },
        leadHeadPanel (0xffd9dadd), 7, 1, 4.0f
    };
    return f;
}
} // namespace

SuperBass80Model::SuperBass80Model() : ValveModel (face()) {}

void SuperBass80Model::prepare (double rate, int)
{
    powerAmp.prepare (rate, powerSpec, supplyCurve);

    for (auto* t : { &triode1, &triode2 })
        t->prepare (rate);

    sampleRate = rate;
    designSection (inHp, Biquad::HighPass, rate, 18, 0, 0);
    designSection (inShelf, Biquad::LowShelf, rate, 120, 0, 1);
    designSection (v1Hp, Biquad::HighPass, rate, 8, 0, 0);
    designSection (v2Hp, Biquad::HighPass, rate, 12, 0, 0);
    designSection (v2Lp, Biquad::LowPass, rate, 7500, 0, 0);
    designSection (bassShelf, Biquad::LowShelf, rate, 90, 0, 0);
    designSection (midPeak, Biquad::Peak, rate, 600, 0.8, 0);
    designSection (trebleShelf, Biquad::HighShelf, rate, 2800, 0, 0);
    designSection (slopeShelf, Biquad::LowShelf, rate, 250, 0, 0);
    designSection (powerHp, Biquad::HighPass, rate, 15, 0, 0);
    designSection (resonance, Biquad::Peak, rate, 90, 1, 2.5);

    for (auto* g : { &inputPad, &volumeGain, &slopeGain, &bassDb, &midDb, &trebleDb, &slopeDb })
        g->setTime (0.02, rate);

    loadDefaults (knobs, params());
    lastMidFreq = -1.0f;
    dirty = true;
    reset();
}

void SuperBass80Model::updateTargets()
{
    dirty = false;
    inputPad.target = choiceIndex (knobs[input]) == 1 ? 0.5011872f : 1.0f;
    volumeGain.target = std::pow (knobs[volume] / 10.0f, 2.2f);
    slopeGain.target = std::pow (10.0f, (knobs[slope] - 5.0f) / 20.0f);
    slopeDb.target = 4.0f - knobs[slope];
    bassDb.target = (knobs[bass] - 5.0f) * 2.4f;
    midDb.target = (knobs[middle] - 5.0f) * 2.4f;
    trebleDb.target = (knobs[treble] - 5.0f) * 2.4f;

    // The middle frequency jumps: sweeping it is a switch-like move on the panel.
    const float f = (float) (400.0 * std::pow (2.5, (double) knobs[frequency] / 10.0));
    if (std::abs (f - lastMidFreq) > 0.5f)
    {
        lastMidFreq = f;
        followFreq (midPeak, f);
    }
}

void SuperBass80Model::reset()
{
    for (auto* s : { &inHp, &inShelf, &v1Hp, &v2Hp, &v2Lp, &bassShelf, &midPeak, &trebleShelf, &slopeShelf, &powerHp, &resonance })
        s->reset();
    triode1.reset();
    triode2.reset();
    powerAmp.reset();

    updateTargets();
    for (auto* g : { &inputPad, &volumeGain, &slopeGain, &bassDb, &midDb, &trebleDb, &slopeDb })
        g->snap();
    followGain (bassShelf, bassDb.value);
    followGain (midPeak, midDb.value);
    followGain (trebleShelf, trebleDb.value);
    followGain (slopeShelf, slopeDb.value);
}

void SuperBass80Model::subBlock (float* x, int n)
{
    followGain (bassShelf, bassDb.advance (n));
    followGain (midPeak, midDb.advance (n));
    followGain (trebleShelf, trebleDb.advance (n));
    followGain (slopeShelf, slopeDb.advance (n));

    for (int i = 0; i < n; ++i)
        x[i] = run (inShelf, run (inHp, x[i]) * inputPad.step());
    for (int i = 0; i < n; ++i)
        x[i] = run (v1Hp, triode1.process (x[i] * 2.5119f, charge, floorBias));

    powerAmp.supplyRuns (x, n, [this] (float* y, const float* s, int m) { supplyStages (y, s, m); });
    for (int i = 0; i < n; ++i)
        x[i] *= 1.7f;
    powerAmp.play (x, n, [this] (float* y, int m) { runSections (y, m, resonance); });
    for (int i = 0; i < n; ++i)
        x[i] *= 0.4f;
}

// The second triode on the sagging supply, then the equaliser.
void SuperBass80Model::supplyStages (float* x, const float* s, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = triode2.process (x[i] * volumeGain.step() * 4.4668f / s[i], charge, floorBias) * s[i];
    runSections (x, n, v2Hp, v2Lp);
    for (int i = 0; i < n; ++i)
        x[i] = run (slopeShelf, fastmath::tanh (1.1f * x[i]) / 1.1f) * slopeGain.step();
    runSections (x, n, bassShelf, midPeak, trebleShelf);
    for (int i = 0; i < n; ++i)
        x[i] = run (powerHp, 2.6f * x[i]);
}

} // namespace amp
