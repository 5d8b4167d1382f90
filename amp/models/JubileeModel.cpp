#include "amp/models/JubileeModel.h"

#include "amp/models/DiodeCurve.h"
#include "amp/models/ValveParts.h"

namespace amp
{

namespace
{
    constexpr float charge = 0.080000006f, floorBias = -0.5f;
    const PushPullSpec powerSpec { -0.55f, 0.02f, 0.6f };

    float db (float v) { return std::pow (10.0f, v / 20.0f); }
}

namespace
{
PanelTheme panel()
{
    PanelTheme t;
    t.numbers = 1;
    return t;
}

const ModelFace& face()
{
    static const ModelFace f {
        "jubilee", "Silver 25/55", "Late-80s British 100W: diode-clipped preamp, EL34 power amp",
        {
            ParamSpec::knob ("presence", "PRESENCE"),
            ParamSpec::knob ("bass", "BASS"),
            ParamSpec::knob ("middle", "MIDDLE"),
            ParamSpec::knob ("treble", "TREBLE", 6.0f),
            ParamSpec::knob ("output", "OUTPUT MASTER"),
            ParamSpec::knob ("lead", "LEAD MASTER"),
            ParamSpec::knob ("gain", "INPUT GAIN", 6.0f),
            ParamSpec::choice ("mode", "MODE", { "CLEAN", "RHYTHM CLIP", "LEAD" }, 1),
            ParamSpec::choice ("power", "OUTPUT", { "100W", "50W" }, 0),
        },
        panel(), 4, 0, 4.0f
    };
    return f;
}
} // namespace

JubileeModel::JubileeModel() : ValveModel (face()) {}

namespace
{
    // The 50 W setting sags earlier.
    SagSupply::Curve supplyCurve (bool fifty) { return { fifty ? -22.0f : -14.0f, 14.0f, 2.5f, 0.012f, 0.22f }; }
}

void JubileeModel::prepare (double rate, int)
{
    powerAmp.prepare (rate, powerSpec, supplyCurve (false));

    for (auto* t : { &triode1, &triode2 })
        t->prepare (rate);

    sampleRate = rate;
    designSection (inHp, Biquad::HighPass, rate, 45, 0.7, 0);
    designSection (v1Hp, Biquad::HighPass, rate, 25, 0.7, 0);
    designSection (bright, Biquad::HighShelf, rate, 1800, 0, 0);
    designSection (midPeak, Biquad::Peak, rate, 750, 0.8, 0);
    designSection (v2Hp, Biquad::HighPass, rate, 70, 0.7, 0);
    designSection (v2Lp, Biquad::LowPass, rate, 7000, 0.6, 0);
    designSection (clipHp, Biquad::HighPass, rate, 35, 0.7, 0);
    designSection (presenceShelf, Biquad::HighShelf, rate, 3200, 0, 0);
    designSection (resonance, Biquad::Peak, rate, 95, 1, 2.5);

    for (auto* g : { &v1Gain, &v2Gain, &clipMix, &cleanMix, &clipDrive, &masterGain, &powerDrive, &outputLevel,
                     &brightDb, &midBoostDb, &inHpFreq, &presenceDb })
        g->setTime (0.02, rate);
    tone.prepare (rate, ToneStackParts {});

    loadDefaults (knobs, params());
    updateTargets();
    reset();
}

void JubileeModel::updateTargets()
{
    dirty = false;
    const float g = knobs[gain] / 10.0f;
    const int m = choiceIndex (knobs[mode]);
    const float out = knobs[output] / 10.0f;
    masterGain.target = out * out;

    if (m <= 0)   // CLEAN: the clipper is bypassed
    {
        v1Gain.target = db (20.0f * g - 6.0f);
        v2Gain.target = db (8.0f * g - 6.0f);
        clipMix.target = 0.0f;
        cleanMix.target = 1.0f;
        clipDrive.target = 1.7782794f;
        brightDb.target = (1.0f - g) * 7.0f;
        midBoostDb.target = 0.0f;
        inHpFreq.target = 45.0f;
    }
    else if (m == 1)   // RHYTHM CLIP
    {
        v1Gain.target = db (18.0f * g + 4.0f);
        v2Gain.target = db (10.0f * g);
        clipMix.target = 1.0f;
        cleanMix.target = 0.0f;
        clipDrive.target = 1.7782794f;
        brightDb.target = (1.0f - g) * 7.0f;
        midBoostDb.target = 1.5f;
        inHpFreq.target = 45.0f;
    }
    else   // LEAD: hotter clipper, tighter low end, lead master on top
    {
        v1Gain.target = db (20.0f * g + 10.0f);
        v2Gain.target = db (12.0f * g + 6.0f);
        clipMix.target = 1.0f;
        cleanMix.target = 0.0f;
        clipDrive.target = 3.1622777f;
        brightDb.target = 2.0f;
        midBoostDb.target = 4.0f;
        inHpFreq.target = 90.0f;
        masterGain.target *= 1.7f * std::pow (knobs[lead] / 10.0f, 1.3f);
    }

    presenceDb.target = (knobs[presence] - 5.0f) * 1.7f;
    tone.setTargets (linearPot (knobs[treble]), linearPot (knobs[middle]), bassPot (knobs[bass]));

    const bool fifty = choiceIndex (knobs[power100or50]) == 1;
    powerDrive.target = fifty ? 1.9f : 1.3f;
    outputLevel.target = fifty ? 0.32f : 0.6f;
    const auto curve = supplyCurve (fifty);
    powerAmp.sag.setCurve (curve, SagSupply::makeupFor (curve));
}

void JubileeModel::updateBlockFilters (int n)
{
    followGain (bright, brightDb.advance (n));
    followGain (midPeak, midBoostDb.advance (n));
    followFreq (inHp, inHpFreq.advance (n));
    followGain (presenceShelf, presenceDb.advance (n));
    tone.advance (n);
}

void JubileeModel::reset()
{
    for (auto* s : { &inHp, &v1Hp, &bright, &midPeak, &v2Hp, &v2Lp, &clipHp, &presenceShelf, &resonance })
        s->reset();
    triode1.reset();
    triode2.reset();
    tone.clear();

    if (dirty)
        updateTargets();
    powerAmp.reset();
    for (auto* g : { &v1Gain, &v2Gain, &clipMix, &cleanMix, &clipDrive, &masterGain, &powerDrive, &outputLevel,
                     &brightDb, &midBoostDb, &inHpFreq, &presenceDb })
        g->snap();
    tone.snap();
    tone.forgetPositions();
    updateBlockFilters (0);
}

// Two amplifiers play two channels (dual mono), a sub-block of one and then
// the same sub-block of the other. Each channel's result is the same as its
// own process().
void JubileeModel::processPair (JubileeModel& left, float* l, JubileeModel& right, float* r, int n)
{
    for (auto* amp : { &left, &right })
    {
        if (amp->dirty)
            amp->updateTargets();
        amp->powerAmp.speaker.followCabinet (amp->cabinet);
    }
    for (int start = 0; start < n; start += valveSubBlock)
    {
        const int m = std::min (valveSubBlock, n - start);
        left.subBlock (l + start, m);
        right.subBlock (r + start, m);
    }
}

void JubileeModel::subBlock (float* x, int m)
{
    updateBlockFilters (m);
    preamp (x, m);
    powerAmp.supplyRuns (x, m, [this] (float* y, const float* s, int r) { supplyStages (y, s, r); });
    outputStage (x, m);
}

void JubileeModel::preamp (float* x, int n)
{
    BiasShift t = triode1;
    Glide g = v1Gain;
    for (int i = 0; i < n; ++i)
    {
        float v = run (inHp, x[i]);
        v = t.process (v * g.step(), charge, floorBias);
        x[i] = v;
    }
    triode1 = t;
    v1Gain = g;
    runSections (x, n, v1Hp, bright, midPeak);
    applyGlide (v2Gain, x, n);
}

// The second stage, the diode clipper and the stack run on the sagging
// supply: a lower supply drives the stage and the clipper harder and lowers
// what they deliver.
void JubileeModel::supplyStages (float* x, const float* s, int n)
{
    BiasShift t = triode2;
    for (int i = 0; i < n; ++i)
        x[i] = t.process (x[i] / s[i], charge, floorBias) * s[i];
    triode2 = t;
    runSections (x, n, v2Hp, v2Lp);
    Glide drive = clipDrive, clip = clipMix, clean = cleanMix, master = masterGain;
    for (int i = 0; i < n; ++i)
    {
        const float a = x[i];
        // Diode clipper, limited first to the range of its curve.
        const float c = std::clamp (drive.step() * a / s[i], -8.0f, 8.0f);
        x[i] = clip.step() * (0.8f * s[i] * diode (c)) + clean.step() * a;
    }
    for (int i = 0; i < n; ++i)
    {
        const float y = (float) tone.process ((double) run (clipHp, x[i]));
        x[i] = 3.0f * y * master.step();
    }
    clipDrive = drive;
    clipMix = clip;
    cleanMix = clean;
    masterGain = master;
}

void JubileeModel::outputStage (float* x, int n)
{
    applyGlide (powerDrive, x, n);
    powerAmp.play (x, n, [this] (float* y, int m) { runSections (y, m, presenceShelf, resonance); });
    applyGlide (outputLevel, x, n);
    for (int i = 0; i < n; ++i)
        x[i] *= 1.072f;
}

} // namespace amp
