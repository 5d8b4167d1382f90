#include "amp/models/Lead2203Model.h"

#include "amp/models/ValveParts.h"

namespace amp
{

namespace
{
    constexpr float v1Charge = 0.080000006f, v1Floor = -0.5f;
    constexpr float v3Charge = 0.020000001f, v3Floor = -0.19999999f;
    const PushPullSpec powerSpec { -0.55f, 0.02f, 0.6f };

    // V3 runs cold: it clips hard on the negative swing and softly on the positive one.
    float coldClipper (float v)
    {
        if (v > 6.0f)
            return 0.9999877f;
        const float w = std::max (-6.0f, v);
        return w >= 0.0f ? std::tanh (w) : 0.42f * std::tanh (2.4f * w);
    }
}

std::string Lead2203Model::description() const
{
    return "Early-80s British 100W master volume: cold-clipper preamp, EL34";
}

std::vector<ParamSpec> Lead2203Model::params() const
{
    return {
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::knob ("bass", "BASS"),
        ParamSpec::knob ("middle", "MIDDLE", 6.0f),
        ParamSpec::knob ("treble", "TREBLE", 6.0f),
        ParamSpec::knob ("master", "MASTER"),
        ParamSpec::knob ("preamp", "PRE-AMP", 6.0f),
        ParamSpec::choice ("input", "INPUT", { "HIGH", "LOW" }, 0),
    };
}
PanelTheme Lead2203Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff2a2a2c;
    t.panelBottom = 0xff0e0e0f;
    t.stripTop = 0xffe9cf86;
    t.stripBottom = 0xffbf9845;
    t.ink = 0xff17130c;
    t.titleInk = 0xfff2f0ea;
    t.cap = 0xffd8b864;
    t.outline = 0x80e8e4d8;
    t.numbers = 1;
    return t;
}

void Lead2203Model::prepare (double rate, int)
{
    sampleRate = rate;
    stageRate = rate;
    power.prepare (powerSpec, rate);
    speaker.prepare (rate);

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

    setupSag (sagComp, rate, -14.0f, 14.0f, 2.5f, 0.012f, 0.22f);
    makeupDb = -0.6f * sagComp.curve (0.0f);
    sagDepth = 1.0f;
    sagCoef = (float) std::exp (-1.0 / (0.08 * rate));
    sagDb = 0.0f;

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
    triode1.reset();
    triode2.reset();
    triode3.reset();
    power.reset();
    speaker.reset();
    tone.clear();
    tone.forgetPositions();
    sagComp.gainReductionDb = 0.0f;
    sagDb = 0.0f;

    updateTargets();
    for (auto* g : { &inputPad, &preampGain, &masterGain, &brightDb, &presenceDb })
        g->snap();
    tone.snap();
    tone.advance (0);
    followGain (bright, brightDb.value);
    followGain (presenceShelf, presenceDb.value);
}

void Lead2203Model::process (float* samples, int n)
{
    if (dirty)
        updateTargets();
    speaker.followCabinet (cabinet);
    if (n < 1)
        return;

    for (int start = 0; start < n; start += 64)
    {
        const int m = std::min (64, n - start);
        followGain (bright, brightDb.advance (m));
        followGain (presenceShelf, presenceDb.advance (m));
        tone.advance (m);

        for (int i = start; i < start + m; ++i)
            samples[i] = sample (samples[i]);
    }
}

float Lead2203Model::sample (float x)
{
    sagGain = std::pow (10.0f, 0.05f * sagDb);

    x = run (inHp, x);
    x *= inputPad.step();
    x = run (inShelf, x);

    x = triode1.process (x * 2.8184f, v1Charge, v1Floor);
    x = run (v1Hp, x);
    x = run (bright, x);
    x *= preampGain.step();
    x = run (v2Shelf, x);

    // The sagging supply drives V2 and V3 harder and lowers what they deliver.
    x = triode2.process (x * 1.9953f / sagGain, v1Charge, v1Floor) * sagGain;
    x = run (v2Hp, x);
    x = triode3.process (x * 3.1623f / sagGain, v3Charge, v3Floor, coldClipper) * sagGain;
    x = run (v3Hp, x);
    x = run (v3Lp, x);
    x = std::tanh (1.1f * x) / 1.1f;

    const float y = (float) tone.process ((double) x);
    x = 3.0f * y * masterGain.step();
    const float e = run (powerHp, x);

    const float g = sagStep (sagComp, e, makeupDb, sagDb, sagCoef, sagDepth);
    x = power.process (e * g * 1.3f);
    x = run (presenceShelf, x);
    x = run (resonance, x);
    x = speaker.process (x);
    return x * 0.542f;
}

} // namespace amp
