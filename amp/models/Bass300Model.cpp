#include "amp/models/Bass300Model.h"

#include "amp/models/ValveParts.h"

namespace amp
{

namespace
{
    constexpr float charge = 0.25f, floorBias = -0.79999995f;
    const PushPullSpec powerSpec { -0.6f, 0.01f, 0.4f };
}

std::string Bass300Model::description() const
{
    return "Late-60s American 300W bass head: 6550 power, 5-way midrange, ultra lo / ultra hi";
}

std::vector<ParamSpec> Bass300Model::params() const
{
    return {
        ParamSpec::knob ("gain", "GAIN", 4.0f),
        stacked (ParamSpec::toggleSwitch ("ultrahi", "ULTRA HI")),
        stacked (ParamSpec::toggleSwitch ("ultralo", "ULTRA LO")),
        ParamSpec::knob ("bass", "BASS", 6.0f),
        ParamSpec::knob ("midrange", "MIDRANGE"),
        asChoiceKnob (ParamSpec::choice ("freq", "FREQUENCY", { "220", "450", "800", "1.6K", "3K" }, 1)),
        ParamSpec::knob ("treble", "TREBLE"),
        ParamSpec::knob ("master", "MASTER"),
    };
}
PanelTheme Bass300Model::theme() const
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

void Bass300Model::prepare (double rate, int)
{
    power.prepare (powerSpec, rate);
    stageRate = rate;
    speaker.prepare (rate);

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

    setupSag (sagComp, rate, -14.0f, 12.0f, 2.2f, 0.012f, 0.25f);
    makeupDb = -0.6f * sagComp.curve (0.0f);
    sagDepth = 1.0f;
    sagCoef = (float) std::exp (-1.0 / (0.08 * rate));
    sagDb = 0.0f;
    supply.reset (0.0f);
    powerGain.reset (makeupDb);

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
    power.reset();
    speaker.reset();
    sagComp.gainReductionDb = 0.0f;
    sagDb = 0.0f;
    supply.reset (0.0f);
    powerGain.reset (makeupDb);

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

void Bass300Model::process (float* samples, int n)
{
    if (dirty)
        updateTargets();
    speaker.followCabinet (cabinet);
    if (n < 1)
        return;

    for (int start = 0; start < n; start += 64)
    {
        const int m = std::min (64, n - start);
        followGain (bassShelf, bassDb.advance (m));
        followGain (trebleShelf, trebleDb.advance (m));
        followGain (midPeak, midDb.advance (m));
        followGain (ultraLoShelf, ultraLoShelfDb.advance (m));
        followGain (ultraLoScoop, ultraLoScoopDb.advance (m));
        followGain (ultraHiShelf, ultraHiDb.advance (m));
        for (int i = start; i < start + m; ++i)
            samples[i] = sample (samples[i]);
    }
}

float Bass300Model::sample (float x)
{
    sagGain = supply (sagDb);
    const float s = sagGain;

    x = run (inHp, x);
    x = triode1.process (x * 1.7783f, charge, floorBias);
    x = run (v1Hp, x);
    x = run (ultraLoShelf, x);
    x = run (ultraLoScoop, x);
    x = run (ultraHiShelf, x);
    x = run (bassShelf, x);
    x = run (trebleShelf, x);
    x = run (midPeak, x);

    x = triode2.process (gainGain.step() * x * 2.2387f / s, charge, floorBias) * s;
    x = run (v2Lp, run (v2Hp, x));
    x = std::tanh (0.9f * x) / 0.9f;
    x = run (powerHp, x);
    const float e = 2.6f * x * masterGain.step();

    const float g = sagStep (sagComp, e, makeupDb, sagDb, sagCoef, sagDepth, powerGain);
    x = power.process (e * g * 1.1f);
    x = run (outLp, run (outHp, x));
    x = speaker.process (x);
    return x * 1.15f;
}

} // namespace amp
