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

std::string JubileeModel::description() const
{
    return "Late-80s British 100W: diode-clipped preamp, EL34 power amp";
}

std::vector<ParamSpec> JubileeModel::params() const
{
    return {
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::knob ("bass", "BASS"),
        ParamSpec::knob ("middle", "MIDDLE"),
        ParamSpec::knob ("treble", "TREBLE", 6.0f),
        ParamSpec::knob ("output", "OUTPUT MASTER"),
        ParamSpec::knob ("lead", "LEAD MASTER"),
        ParamSpec::knob ("gain", "INPUT GAIN", 6.0f),
        ParamSpec::choice ("mode", "MODE", { "CLEAN", "RHYTHM CLIP", "LEAD" }, 1),
        ParamSpec::choice ("power", "OUTPUT", { "100W", "50W" }, 0),
    };
}
PanelTheme JubileeModel::theme() const
{
    PanelTheme t;
    t.numbers = 1;
    return t;
}

void JubileeModel::prepare (double rate, int)
{
    power.prepare (powerSpec, rate);
    stageRate = rate;
    speaker.prepare (rate);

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

    // The curve settings follow the power switch in updateTargets.
    sagComp.sampleRate = rate;
    sagComp.updateCoefs();
    sagComp.gainReductionDb = 0.0f;
    sagDepth = 1.0f;
    sagCoef = (float) std::exp (-1.0 / (0.08 * rate));
    sagDb = 0.0f;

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
    sagComp.thresholdDb = fifty ? -22.0f : -14.0f;
    powerDrive.target = fifty ? 1.9f : 1.3f;
    outputLevel.target = fifty ? 0.32f : 0.6f;
    sagComp.kneeDb = 14.0f;
    sagComp.ratio = 2.5f;
    sagComp.attack = 0.012f;
    sagComp.release = 0.22f;
    sagComp.updateCoefs();
    makeupDb = -0.6f * sagComp.curve (0.0f);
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
    power.reset();
    speaker.reset();
    tone.clear();
    sagComp.gainReductionDb = 0.0f;
    sagDb = 0.0f;
    supply.reset (0.0f);

    if (dirty)
        updateTargets();
    sagGain.reset (makeupDb);
    for (auto* g : { &v1Gain, &v2Gain, &clipMix, &cleanMix, &clipDrive, &masterGain, &powerDrive, &outputLevel,
                     &brightDb, &midBoostDb, &inHpFreq, &presenceDb })
        g->snap();
    tone.snap();
    tone.forgetPositions();
    updateBlockFilters (0);
}

void JubileeModel::process (float* samples, int n)
{
    if (dirty)
        updateTargets();
    speaker.followCabinet (cabinet);
    if (n < 1)
        return;

    for (int start = 0; start < n; start += subBlock)
    {
        const int m = std::min (subBlock, n - start);
        updateBlockFilters (m);
        float* x = samples + start;
        preamp (x, m);
        for (int i = 0; i < m; ++i)
            x[i] = sagStep (x[i], i);
        sagGains (x, m);
        powerAmp (x, m);
    }
}

// Two amplifiers play two channels (dual mono). Each sample of the supply's
// feedback loop waits for the one before, which leaves the processor idle
// most of the time; stepping both loops side by side fills that time with the
// other channel. Each channel's result is the same as its own process().
void JubileeModel::processPair (JubileeModel& left, float* l, JubileeModel& right, float* r, int n)
{
    for (auto* amp : { &left, &right })
    {
        if (amp->dirty)
            amp->updateTargets();
        amp->speaker.followCabinet (amp->cabinet);
    }
    if (n < 1)
        return;

    for (int start = 0; start < n; start += subBlock)
    {
        const int m = std::min (subBlock, n - start);
        float* x = l + start;
        float* y = r + start;
        left.updateBlockFilters (m);
        right.updateBlockFilters (m);
        left.preamp (x, m);
        right.preamp (y, m);
        for (int i = 0; i < m; ++i)
        {
            x[i] = left.sagStep (x[i], i);
            y[i] = right.sagStep (y[i], i);
        }
        left.sagGains (x, m);
        right.sagGains (y, m);
        left.powerAmp (x, m);
        right.powerAmp (y, m);
    }
}

// The stages run in three passes over each sub-block. Only the middle one
// feeds back (the supply sags with the level at the power-amp input, and the
// sag sets the second stage's and the clipper's headroom), so the stages
// before and after it run as straight loops, each with its own short state.

void JubileeModel::preamp (float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        float v = run (inHp, x[i]);
        v = triode1.process (v * v1Gain.step(), charge, floorBias);
        v = run (v1Hp, v);
        v = run (bright, v);
        v = run (midPeak, v);
        x[i] = v * v2Gain.step();
    }
}

float JubileeModel::sagStep (float x, int i)
{
    const float s = supply (sagDb);
    const float v = triode2.process (x / s, charge, floorBias) * s;
    const float a = run (v2Lp, run (v2Hp, v));

    // Diode clipper, limited first to the range of its curve.
    const float c = std::clamp (clipDrive.step() * a / s, -8.0f, 8.0f);
    float w = clipMix.step() * (0.8f * s * diode (c)) + cleanMix.step() * a;

    w = run (clipHp, w);
    const float y = (float) tone.process ((double) w);
    const float e = 3.0f * y * masterGain.step();

    // The supply follows the gain computer; the power stage's gain from it
    // feeds nothing back, so it waits for the next pass.
    sagComp.advance (std::abs (e));
    sagDb = sagCoef * sagDb + (1.0f - sagCoef) * sagComp.gainReductionDb * sagDepth;
    reductionDb[(size_t) i] = sagComp.gainReductionDb;
    return e;
}

void JubileeModel::sagGains (float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] *= sagGain (reductionDb[(size_t) i] + makeupDb);
}

void JubileeModel::powerAmp (float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] *= powerDrive.step();
    power.processBlock (x, n);
    for (int i = 0; i < n; ++i)
        x[i] = run (resonance, run (presenceShelf, x[i]));
    speaker.processBlock (x, n);
    for (int i = 0; i < n; ++i)
        x[i] = outputLevel.step() * x[i] * 1.072f;
}

} // namespace amp
