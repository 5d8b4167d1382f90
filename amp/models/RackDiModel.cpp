#include "amp/models/RackDiModel.h"
#include "amp/models/ValveParts.h"

#include "amp/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace amp
{

namespace
{
PanelTheme panel()
{
    PanelTheme t;
    t.panelTop = 0xff1b1c1e;
    t.panelBottom = 0xff111213;
    t.stripTop = 0xff151617;
    t.stripBottom = 0xff0e0f10;
    t.ink = 0xfff0f0f0;
    t.titleInk = 0xfff0f0f0;
    t.cap = 0xffc9ccd1;
    t.outline = 0x60b0b4ba;
    t.kstyle = 6;
    t.sideHandles = true;
    return t;
}

const ModelFace& face()
{
    static const ModelFace f {
        "rackdi", "Rack DI", "Rackmount bass preamp / DI with tube amp emulation, blend and active 3-band EQ",
        {
            ParamSpec::knob ("drive", "DRIVE", 4.5f),
            ParamSpec::knob ("presence", "PRESENCE", 4.5f),
            ParamSpec::knob ("blend", "BLEND", 10.0f),
            withCentreMark (ParamSpec::knob ("bass", "BASS")),
            withCentreMark (ParamSpec::knob ("mid", "MID")),
            withCentreMark (ParamSpec::knob ("treble", "TREBLE")),
            ParamSpec::knob ("level", "LEVEL"),
        },
        panel(), 12, 1, 0.0f
    };
    return f;
}
} // namespace

RackDiModel::RackDiModel() : CircuitModel (face()) {}

namespace
{
// The driven path's shaper at zero input, taken away so that silence stays silent.
constexpr float shaperRest = 0.11205663f;
} // namespace

void RackDiModel::prepare (double rate, int)
{
    sampleRate = rate;
    designSection (inHp, Biquad::HighPass, rate, 22.0, -3.0);
    designSection (driveMid, Biquad::Peak, rate, 700.0, 0.7, 4.0);
    designSection (drivePresence, Biquad::HighShelf, rate, 2500.0, 0.0);
    designSection (shaperHp, Biquad::HighPass, rate, 15.0, -3.0);
    designSection (lowPeak, Biquad::Peak, rate, 90.0, 0.9, 3.0);
    designSection (lowMidDip, Biquad::Peak, rate, 450.0, 0.9, -2.5);
    designSection (cabLp1, Biquad::LowPass, rate, 4800.0, -3.0);
    designSection (cabLp2, Biquad::LowPass, rate, 6500.0, -3.0);
    designSection (presenceShelf, Biquad::HighShelf, rate, 3000.0, 0.0);
    designSection (bassShelf, Biquad::LowShelf, rate, 80.0, 0.0);
    designSection (midPeak, Biquad::Peak, rate, 1000.0, 0.7);
    designSection (trebleShelf, Biquad::HighShelf, rate, 3200.0, 0.0);
    designSection (outLp, Biquad::LowPass, rate, 16000.0, -3.0);

    const float coef = (float) std::exp (-1.0 / (0.02 * rate));
    for (auto* g : { &driveGain, &blendMix, &levelGain, &presenceDb, &bassDb, &midDb, &trebleDb, &driveTrim })
        g->coef = coef;

    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void RackDiModel::updateTargets()
{
    dirty = false;
    const float drive = knobs[0] / 10.0f;
    const float D = -4.0f + 12.0f * drive + 28.0f * drive * drive;
    driveGain.target = std::pow (10.0f, D / 20.0f);
    driveTrim.target = std::pow (10.0f, -0.55f * std::max (D, 0.0f) / 20.0f);
    blendMix.target = knobs[2] / 10.0f;
    levelGain.target = std::pow (10.0f, (knobs[6] - 5.0f) * 4.0f / 20.0f);
    presenceDb.target = (knobs[1] - 5.0f) * 2.4f;
    bassDb.target = (knobs[3] - 5.0f) * 2.4f;
    midDb.target = (knobs[4] - 5.0f) * 2.4f;
    trebleDb.target = (knobs[5] - 5.0f) * 2.4f;
}

void RackDiModel::applySectionGains()
{
    // The drive path hears a softer share of the presence control than the output.
    followGain (drivePresence, 0.6f * presenceDb.value);
    followGain (presenceShelf, presenceDb.value);
    followGain (bassShelf, bassDb.value);
    followGain (midPeak, midDb.value);
    followGain (trebleShelf, trebleDb.value);
}

void RackDiModel::reset()
{
    for (auto* b : { &inHp, &driveMid, &drivePresence, &shaperHp, &lowPeak, &lowMidDip, &cabLp1, &cabLp2,
                     &presenceShelf, &bassShelf, &midPeak, &trebleShelf, &outLp })
        b->reset();

    updateTargets();
    for (auto* g : { &driveGain, &blendMix, &levelGain, &presenceDb, &bassDb, &midDb, &trebleDb, &driveTrim })
        g->snap();
    applySectionGains();
}

void RackDiModel::process (float* samples, int n)
{
    if (dirty)
        updateTargets();

    for (int start = 0; start < n; start += 64)
    {
        const int m = std::min (64, n - start);
        for (auto* g : { &presenceDb, &bassDb, &midDb, &trebleDb })
            g->advance (m);
        applySectionGains();

        // Each stretch of stages runs over the sub-block before the next, so
        // that the sections' recursions overlap instead of each sample
        // waiting for the whole chain.
        float* x = samples + start;
        std::array<float, 64> direct;
        for (int i = 0; i < m; ++i)
            direct[(size_t) i] = x[i] = run (inHp, x[i]);
        runSections (x, m, driveMid, drivePresence);
        // The glides step on copies, which stay in registers: stores through
        // x could otherwise alias them, and each step would wait for a store
        // and a load.
        Glide drive = driveGain, trim = driveTrim, mix = blendMix;
        for (int i = 0; i < m; ++i)
        {
            const float u = drive.step() * x[i] + 0.12f;
            x[i] = 0.6f * u / (1.0f + std::abs (u)) + 0.4f * fastmath::tanh (u) - shaperRest;
        }
        for (int i = 0; i < m; ++i)
            x[i] = trim.step() * run (shaperHp, x[i]) * 2.2f;
        runSections (x, m, lowPeak, lowMidDip, cabLp1);
        runSections (x, m, cabLp2, presenceShelf);
        for (int i = 0; i < m; ++i)
        {
            const float blend = mix.step();
            x[i] = 2.7f * direct[(size_t) i] * (1.0f - blend) + blend * x[i];
        }
        driveGain = drive;
        driveTrim = trim;
        blendMix = mix;
        runSections (x, m, bassShelf, midPeak, trebleShelf, outLp);
        applyGlide (levelGain, x, m);
        for (int i = 0; i < m; ++i)
            x[i] *= 1.48f;
    }
}

} // namespace amp
