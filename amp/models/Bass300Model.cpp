#include "amp/models/Bass300Model.h"

#include "amp/FastMath.h"
#include "amp/models/ValveParts.h"

namespace amp
{

namespace
{
    constexpr float charge = 0.25f, floorBias = -0.79999995f;
    const SagSupply::Curve supplyCurve { -14.0f, 12.0f, 2.2f, 0.012f, 0.25f };
    const PushPullSpec powerSpec { -0.6f, 0.01f, 0.4f };
}

namespace
{
PanelTheme panel()
{
    PanelTheme t;
    t.panelTop = 0xff1d1d1f;
    t.panelBottom = 0xff0a0a0b;
    t.stripTop = 0xff1b1c1e;
    t.stripBottom = 0xff0f1011;
    t.ink = 0xffeeeeee;
    t.titleInk = 0xffd9dce0;
    t.cap = 0xffd4d6da;
    t.outline = 0x80c8ccd2;
    t.kstyle = 5;
    t.chromeFrame = true;
    return t;
}

const ModelFace& face()
{
    static const ModelFace f {
        "bass300", "Bass 300", "Late-60s American 300W bass head: 6550 power, 5-way midrange, ultra lo / ultra hi",
        {
            ParamSpec::knob ("gain", "GAIN", 4.0f),
            stacked (ParamSpec::toggleSwitch ("ultrahi", "ULTRA HI")),
            stacked (ParamSpec::toggleSwitch ("ultralo", "ULTRA LO")),
            ParamSpec::knob ("bass", "BASS", 6.0f),
            ParamSpec::knob ("midrange", "MIDRANGE"),
            asChoiceKnob (ParamSpec::choice ("freq", "FREQUENCY", { "220", "450", "800", "1.6K", "3K" }, 1)),
            ParamSpec::knob ("treble", "TREBLE"),
            ParamSpec::knob ("master", "MASTER"),
        },
        panel(), 6, 1, 5.0f
    };
    return f;
}
} // namespace

Bass300Model::Bass300Model() : ValveModel (face()) {}

void Bass300Model::prepare (double rate, int)
{
    powerAmp.prepare (rate, powerSpec, supplyCurve);

    for (auto* t : { &triode1, &triode2 })
        t->prepare (rate);

    sampleRate = rate;
    designSection (inHp, Biquad::HighPass, rate, 18, -3, 0);
    designSection (v1Hp, Biquad::HighPass, rate, 12, -3, 0);
    designSection (bassShelf, Biquad::LowShelf, rate, 80, 0, 0);
    designSection (trebleShelf, Biquad::HighShelf, rate, 3500, 0, 0);
    designSection (midPeak, Biquad::Peak, rate, 450, 0.9, 0);
    designSection (ultraLoShelf, Biquad::LowShelf, rate, 45, 0, 0);
    designSection (ultraLoScoop, Biquad::Peak, rate, 500, 0.7, 0);
    designSection (ultraHiShelf, Biquad::HighShelf, rate, 7000, 0, 0);
    designSection (v2Hp, Biquad::HighPass, rate, 15, -3, 0);
    designSection (v2Lp, Biquad::LowPass, rate, 9000, -3, 0);
    designSection (powerHp, Biquad::HighPass, rate, 20, -3, 0);
    designSection (outHp, Biquad::HighPass, rate, 25, -3, 0);
    designSection (outLp, Biquad::LowPass, rate, 12000, -3, 0);

    for (auto* g : { &gainGain, &masterGain, &bassDb, &trebleDb, &midDb, &ultraLoShelfDb, &ultraLoScoopDb, &ultraHiDb })
        g->setTime (0.02, rate);

    loadDefaults (knobs, params());
    lastFreqIndex = -1;
    dirty = true;
    reset();
}

void Bass300Model::updateTargets()
{
    dirty = false;
    gainGain.target = std::pow (10.0f, (38.0f * knobs[gain] / 10.0f - 20.0f) / 20.0f);
    const float m = knobs[master] / 10.0f;
    masterGain.target = m * m;
    bassDb.target = (knobs[bass] - 5.0f) * 3.0f;
    trebleDb.target = (knobs[treble] - 5.0f) * 3.0f;
    midDb.target = (knobs[midrange] - 5.0f) * 2.4f;

    const bool lo = choiceIndex (knobs[ultralo]) == 1;
    ultraLoShelfDb.target = lo ? 3.0f : 0.0f;
    ultraLoScoopDb.target = lo ? -9.0f : 0.0f;
    ultraHiDb.target = choiceIndex (knobs[ultrahi]) == 1 ? 9.0f : 0.0f;

    // The five-way switch jumps between its frequencies.
    const int p = std::clamp (choiceIndex (knobs[freq]), 0, 4);
    if (p != lastFreqIndex)
    {
        lastFreqIndex = p;
        followFreq (midPeak, (float) kMidFreqs[p]);
    }
}

void Bass300Model::reset()
{
    for (auto* s : { &inHp, &v1Hp, &bassShelf, &trebleShelf, &midPeak, &ultraLoShelf, &ultraLoScoop, &ultraHiShelf,
                     &v2Hp, &v2Lp, &powerHp, &outHp, &outLp })
        s->reset();
    triode1.reset();
    triode2.reset();
    powerAmp.reset();

    updateTargets();
    for (auto* g : { &gainGain, &masterGain, &bassDb, &trebleDb, &midDb, &ultraLoShelfDb, &ultraLoScoopDb, &ultraHiDb })
        g->snap();
    followGain (bassShelf, bassDb.value);
    followGain (trebleShelf, trebleDb.value);
    followGain (midPeak, midDb.value);
    followGain (ultraLoShelf, ultraLoShelfDb.value);
    followGain (ultraLoScoop, ultraLoScoopDb.value);
    followGain (ultraHiShelf, ultraHiDb.value);
}

void Bass300Model::subBlock (float* x, int n)
{
    followGain (bassShelf, bassDb.advance (n));
    followGain (trebleShelf, trebleDb.advance (n));
    followGain (midPeak, midDb.advance (n));
    followGain (ultraLoShelf, ultraLoShelfDb.advance (n));
    followGain (ultraLoScoop, ultraLoScoopDb.advance (n));
    followGain (ultraHiShelf, ultraHiDb.advance (n));

    // The equaliser sits between the two triodes.
    for (int i = 0; i < n; ++i)
        x[i] = run (v1Hp, triode1.process (run (inHp, x[i]) * 1.7783f, charge, floorBias));
    runSections (x, n, ultraLoShelf, ultraLoScoop, ultraHiShelf);
    runSections (x, n, bassShelf, trebleShelf, midPeak);

    powerAmp.supplyRuns (x, n, [this] (float* y, const float* s, int m) { supplyStages (y, s, m); });
    for (int i = 0; i < n; ++i)
        x[i] *= 1.1f;
    powerAmp.play (x, n, [this] (float* y, int m) { runSections (y, m, outHp, outLp); });
    for (int i = 0; i < n; ++i)
        x[i] *= 1.15f;
}

void Bass300Model::supplyStages (float* x, const float* s, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = triode2.process (gainGain.step() * x[i] * 2.2387f / s[i], charge, floorBias) * s[i];
    runSections (x, n, v2Hp, v2Lp);
    for (int i = 0; i < n; ++i)
        x[i] = 2.6f * run (powerHp, fastmath::tanh (0.9f * x[i]) / 0.9f) * masterGain.step();
}

} // namespace amp
