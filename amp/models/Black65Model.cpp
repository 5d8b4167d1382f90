#include "amp/models/Black65Model.h"
#include "amp/models/ValveParts.h"

#include <algorithm>
#include <cmath>

namespace amp
{

std::string Black65Model::description() const
{
    return "Mid-60s American 22W combo: sparkling clean, spring reverb, tremolo, 6V6";
}

std::vector<ParamSpec> Black65Model::params() const
{
    return {
        ParamSpec::knob ("volume", "VOLUME", 4.0f),
        ParamSpec::knob ("treble", "TREBLE", 6.0f),
        ParamSpec::knob ("bass", "BASS", 4.0f),
        ParamSpec::knob ("reverb", "REVERB", 3.0f),
        ParamSpec::knob ("speed", "SPEED"),
        ParamSpec::knob ("intensity", "INTENSITY", 0.0f),
    };
}

PanelTheme Black65Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff1f1f21;
    t.panelBottom = 0xff0b0b0c;
    t.stripTop = 0xff262628;
    t.stripBottom = 0xff121213;
    t.ink = 0xfff2f0ea;
    t.titleInk = 0xfff2f0ea;
    t.cap = 0xffd0d3d8;
    t.outline = 0x60e8e8e8;
    t.kstyle = 1;
    t.chromeFrame = true;
    t.valuePopup = true;
    return t;
}

namespace
{
constexpr float charge = 0.25f;
constexpr float biasFloor = -0.79999995f;
const PushPullSpec powerSpec { -0.55f, 0.03f, 1.0f };
} // namespace

void Black65Model::prepare (double rate, int)
{
    sampleRate = rate;
    stageRate = rate;
    power.prepare (powerSpec, rate);

    speaker.prepare (rate);

    for (auto* t : { &triode1, &triode2 })
        t->prepare (rate);

    designSection (inHp, Biquad::HighPass, rate, 20.0, 0.0);
    designSection (v1Hp, Biquad::HighPass, rate, 15.0, 0.0);
    designSection (v2Hp, Biquad::HighPass, rate, 20.0, 0.0);
    designSection (v2Lp, Biquad::LowPass, rate, 11000.0, 0.0);
    designSection (powerHp, Biquad::HighPass, rate, 30.0, 0.0);
    designSection (outShelf, Biquad::HighShelf, rate, 4000.0, 0.0, 1.5);

    const float coef = (float) std::exp (-1.0 / (0.02 * rate));
    volGain.coef = coef;
    reverbLevel.coef = coef;

    tone.prepare (rate, kStackAB763);

    spring.prepare (rate);
    tremSampleRate = rate;
    tremPhase = 0.0f;

    setupSag (sagComp, rate, -18.0f, 14.0f, 2.5f, 0.015f, 0.3f);
    makeupDb = -0.6f * sagComp.curve (0.0f);
    sagDepth = 1.0f;
    sagCoef = (float) std::exp (-1.0 / (0.08 * rate));
    sagDb = 0.0f;
    supply.reset (0.0f);
    powerGain.reset (makeupDb);

    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Black65Model::updateTargets()
{
    dirty = false;
    const float volume = knobs[0], treble = knobs[1], bass = knobs[2], reverb = knobs[3], speed = knobs[4],
                intensity = knobs[5];

    tone.treble.target = std::max (treble / 10.0f, 0.001f);
    tone.mid.target = 1.0f;   // the middle is a fixed resistor in this circuit
    tone.bass.target = (float) std::exp (((double) bass / 10.0 - 1.0) * 3.4);
    volGain.target = (volume / 10.0f) * (volume / 10.0f);
    reverbLevel.target = std::pow (reverb / 10.0f, 1.5f) * 1.6f;
    tremRate = 1.0f + 0.9f * speed;
    tremDepth = intensity / 10.0f;
}

void Black65Model::reset()
{
    for (auto* b : { &inHp, &v1Hp, &v2Hp, &v2Lp, &powerHp, &outShelf })
        b->reset();
    triode1.bias = triode2.bias = 0.0f;
    power.xfmrState = 0.0f;
    speaker.reset();
    tone.clear();
    tone.forgetPositions();
    spring.reset();
    sagComp.gainReductionDb = 0.0f;
    sagDb = 0.0f;
    supply.reset (0.0f);
    powerGain.reset (makeupDb);

    updateTargets();
    volGain.snap();
    reverbLevel.snap();
    tone.snap();
    tone.redesign();
}

void Black65Model::process (float* samples, int n)
{
    if (dirty)
        updateTargets();

    speaker.followCabinet (cabinet);

    const float tremStep = tremRate / (float) tremSampleRate;

    for (int start = 0; start < n;)
    {
        const int m = std::min (64, n - start);
        tone.advance (m);

        for (int i = start; i < start + m; ++i)
        {
            sagGain = supply (sagDb);

            float x = run (inHp, samples[i]);
            x = triode1.process (x * 1.6f, charge, biasFloor);
            x = run (v1Hp, x);
            const float y = (float) tone.process (x);

            x = triode2.process (y * 3.2f * volGain.step() * 3.2f / sagGain, charge, biasFloor) * sagGain;
            x = run (v2Hp, x);
            const float dry = run (v2Lp, x);

            const float wet = spring.process (dry);
            x = dry + reverbLevel.step() * wet;

            tremPhase += tremStep;
            if (tremPhase >= 1.0f)
                tremPhase -= 1.0f;
            if (tremDepth > 0.0f)
            {
                const float w = std::pow (0.5f - 0.5f * std::cos (6.2831855f * tremPhase), 1.4f);
                x *= 1.0f - w * tremDepth * 0.85f;
            }

            const float e = run (powerHp, x);
            const float reductionDb = sagComp.advance (std::abs (e));
            const float g = powerGain (reductionDb + makeupDb);
            sagDb = sagCoef * sagDb + (1.0f - sagCoef) * reductionDb * sagDepth;

            x = power.process (e * g * 1.5f);
            x = run (outShelf, x);
            if (speaker.active)
                x = speaker.process (x);
            samples[i] = x * 0.42f;
        }
        start += m;
    }
}

} // namespace amp
