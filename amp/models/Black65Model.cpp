#include "amp/models/Black65Model.h"
#include "amp/models/ValveParts.h"

#include "amp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace amp
{

namespace
{
PanelTheme panel()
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

const ModelFace& face()
{
    static const ModelFace f {
        "black65", "Black 65", "Mid-60s American 22W combo: sparkling clean, spring reverb, tremolo, 6V6",
        {
            ParamSpec::knob ("volume", "VOLUME", 4.0f),
            ParamSpec::knob ("treble", "TREBLE", 6.0f),
            ParamSpec::knob ("bass", "BASS", 4.0f),
            ParamSpec::knob ("reverb", "REVERB", 3.0f),
            ParamSpec::knob ("speed", "SPEED"),
            ParamSpec::knob ("intensity", "INTENSITY", 0.0f),
        },
        panel(), 0, 0, 4.0f
    };
    return f;
}
} // namespace

Black65Model::Black65Model() : ValveModel (face()) {}

namespace
{
constexpr float charge = 0.25f;
constexpr float biasFloor = -0.79999995f;
const SagSupply::Curve supplyCurve { -18.0f, 14.0f, 2.5f, 0.015f, 0.3f };
const PushPullSpec powerSpec { -0.55f, 0.03f, 1.0f };
} // namespace

void Black65Model::prepare (double rate, int)
{
    sampleRate = rate;
    powerAmp.prepare (rate, powerSpec, supplyCurve);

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
    powerAmp.reset();
    tone.restart();
    spring.reset();

    updateTargets();
    volGain.snap();
    reverbLevel.snap();
    tone.snap();
    tone.redesign();
}

void Black65Model::subBlock (float* x, int n)
{
    tone.advance (n);

    for (int i = 0; i < n; ++i)
        x[i] = run (v1Hp, triode1.process (run (inHp, x[i]) * 1.6f, charge, biasFloor));
    for (int i = 0; i < n; ++i)
        x[i] = (float) tone.process (x[i]);
    powerAmp.supplyRuns (x, n, [this] (float* y, const float* s, int m) { supplyStages (y, s, m); });
    for (int i = 0; i < n; ++i)
        x[i] *= 1.5f;
    powerAmp.play (x, n, [this] (float* y, int m) { runSections (y, m, outShelf); });
    for (int i = 0; i < n; ++i)
        x[i] *= 0.42f;
}

// The second triode, the reverb and the tremolo run on the sagging supply.
void Black65Model::supplyStages (float* x, const float* s, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = triode2.process (x[i] * 3.2f * volGain.step() * 3.2f / s[i], charge, biasFloor) * s[i];
    runSections (x, n, v2Hp, v2Lp);
    float wet[SagSupply::runLength];
    spring.process (x, wet, n);
    for (int i = 0; i < n; ++i)
        x[i] = x[i] + reverbLevel.step() * wet[i];

    const float tremStep = tremRate / (float) tremSampleRate;
    for (int i = 0; i < n; ++i)
    {
        tremPhase += tremStep;
        if (tremPhase >= 1.0f)
            tremPhase -= 1.0f;
        if (tremDepth > 0.0f)
        {
            const float w = fastmath::pow (0.5f - 0.5f * std::cos (6.2831855f * tremPhase), 1.4f);
            x[i] *= 1.0f - w * tremDepth * 0.85f;
        }
    }
    runSections (x, n, powerHp);
}

} // namespace amp
