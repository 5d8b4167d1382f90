#include "amp/models/Lead2203Model.h"

#include "amp/FastMath.h"
#include "amp/models/HighGainStages.h"
#include "amp/models/ValveParts.h"

namespace amp
{

namespace
{
    const SagSupply::Curve supplyCurve { -14.0f, 14.0f, 2.5f, 0.012f, 0.22f };
    const PushPullSpec powerSpec { -0.55f, 0.02f, 0.6f };
}

PanelTheme leadHeadPanel (std::uint32_t cap)
{
    PanelTheme t;
    t.panelTop = 0xff2a2a2c;
    t.panelBottom = 0xff0e0e0f;
    t.stripTop = 0xffe9cf86;
    t.stripBottom = 0xffbf9845;
    t.ink = 0xff17130c;
    t.titleInk = 0xfff2f0ea;
    t.cap = cap;
    t.outline = 0x80e8e4d8;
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

Lead2203Model::Lead2203Model() : ValveModel (face()) {}

void Lead2203Model::prepare (double rate, int)
{
    sampleRate = rate;
    powerAmp.prepare (rate, powerSpec, supplyCurve);

    for (auto* t : { &triode1, &triode2, &triode3 })
        t->prepare (rate);

    designSection (inHp, Biquad::HighPass, rate, 30, 0, 0);
    designSection (inShelf, Biquad::LowShelf, rate, 90, 0, -6);
    designSection (v1Hp, Biquad::HighPass, rate, 20, 0, 0);
    designSection (bright, Biquad::HighShelf, rate, 2000, 0, 0);
    designSection (v2Shelf, Biquad::LowShelf, rate, 300, 0, -9);
    designSection (v2Hp, Biquad::HighPass, rate, 35, 0, 0);
    designSection (v3Hp, Biquad::HighPass, rate, 25, 0, 0);
    designSection (v3Lp, Biquad::LowPass, rate, 6800, 0, 0);
    designSection (powerHp, Biquad::HighPass, rate, 30, 0, 0);
    designSection (presenceShelf, Biquad::HighShelf, rate, 3500, 0, 0);
    designSection (resonance, Biquad::Peak, rate, 100, 1, 2);

    for (auto* g : { &inputPad, &preampGain, &masterGain, &brightDb, &presenceDb })
        g->setTime (0.02, rate);

    tone.prepare (rate, kStack2203);

    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Lead2203Model::updateTargets()
{
    dirty = false;
    tone.setTargets (linearPot (knobs[treble]), linearPot (knobs[middle]), bassPot (knobs[bass]));
    presenceDb.target = (knobs[presence] - 5.0f) * 1.7f;
    inputPad.target = choiceIndex (knobs[input]) == 1 ? 0.5011872f : 1.0f;
    preampGain.target = std::pow (10.0f, (52.0f * knobs[preamp] / 10.0f - 30.0f) / 20.0f);
    const float m = knobs[master] / 10.0f;
    masterGain.target = m * m;
    brightDb.target = (1.0f - knobs[preamp] / 10.0f) * 6.0f + 1.5f;
}

void Lead2203Model::reset()
{
    for (auto* s : { &inHp, &inShelf, &v1Hp, &bright, &v2Shelf, &v2Hp, &v3Hp, &v3Lp, &powerHp, &presenceShelf, &resonance })
        s->reset();
    for (auto* t : { &triode1, &triode2, &triode3 })
        t->reset();
    powerAmp.reset();
    tone.restart();

    updateTargets();
    for (auto* g : { &inputPad, &preampGain, &masterGain, &brightDb, &presenceDb })
        g->snap();
    tone.snap();
    tone.advance (0);
    followGain (bright, brightDb.value);
    followGain (presenceShelf, presenceDb.value);
}

void Lead2203Model::subBlock (float* x, int n)
{
    followGain (bright, brightDb.advance (n));
    followGain (presenceShelf, presenceDb.advance (n));
    tone.advance (n);

    for (int i = 0; i < n; ++i)
        x[i] = run (inShelf, run (inHp, x[i]) * inputPad.step());
    for (int i = 0; i < n; ++i)
        x[i] = highgain::triode (triode1, x[i] * 2.8184f);
    runSections (x, n, v1Hp, bright);
    for (int i = 0; i < n; ++i)
        x[i] = run (v2Shelf, x[i] * preampGain.step());

    powerAmp.supplyRuns (x, n, [this] (float* y, const float* s, int m) { supplyStages (y, s, m); });
    for (int i = 0; i < n; ++i)
        x[i] *= 1.3f;
    powerAmp.play (x, n, [this] (float* y, int m) { runSections (y, m, presenceShelf, resonance); });
    for (int i = 0; i < n; ++i)
        x[i] *= 0.542f;
}

// The sagging supply drives V2 and the cold V3 harder and lowers what they deliver.
void Lead2203Model::supplyStages (float* x, const float* s, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float v = run (v2Hp, highgain::triode (triode2, x[i] * 1.9953f / s[i]) * s[i]);
        x[i] = highgain::shaper (triode3, v * 3.1623f / s[i]) * s[i];
    }
    runSections (x, n, v3Hp, v3Lp);
    for (int i = 0; i < n; ++i)
    {
        const float y = (float) tone.process ((double) (fastmath::tanh (1.1f * x[i]) / 1.1f));
        x[i] = run (powerHp, 3.0f * y * masterGain.step());
    }
}

} // namespace amp
