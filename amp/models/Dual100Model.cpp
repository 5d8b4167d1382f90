#include "amp/models/Dual100Model.h"
#include "amp/models/ValveParts.h"

#include "amp/models/HighGainStages.h"

#include <algorithm>
#include <cmath>

namespace amp
{

std::string Dual100Model::description() const
{
    return "Early-90s American 100W: modern high gain, vintage/modern, diode or tube rectifier, 6L6";
}

std::vector<ParamSpec> Dual100Model::params() const
{
    return {
        ParamSpec::knob ("gain", "GAIN", 6.5f),
        ParamSpec::knob ("treble", "TREBLE", 6.0f),
        ParamSpec::knob ("mid", "MID", 4.0f),
        ParamSpec::knob ("bass", "BASS", 6.0f),
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::knob ("master", "MASTER"),
        ParamSpec::choice ("mode", "MODE", { "VINTAGE", "MODERN" }, 1),
        ParamSpec::choice ("rect", "RECTIFIER", { "DIODE", "TUBE" }, 0),
    };
}

PanelTheme Dual100Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff1c1c1e;
    t.panelBottom = 0xff070708;
    t.stripTop = 0xff2a2b2e;
    t.stripBottom = 0xff121214;
    t.ink = 0xffe9eaec;
    t.titleInk = 0xff141416;
    t.cap = 0xffd8dbdf;
    t.outline = 0x70c0c4ca;
    t.diamondPlate = true;
    return t;
}

namespace
{
const PushPullSpec powerSpec { -0.6f, 0.02f, 0.6f };
} // namespace

void Dual100Model::prepare (double rate, int)
{
    sampleRate = rate;
    stageRate = rate;
    power.prepare (powerSpec, rate);

    speaker.prepare (rate);

    for (auto* t : { &triode1, &triode2, &triode4, &triode3 })
        t->prepare (rate);

    designSection (inHp, Biquad::HighPass, rate, 30.0, 0.0);
    designSection (v1Hp, Biquad::HighPass, rate, 18.0, 0.0);
    designSection (bright, Biquad::HighShelf, rate, 1500.0, 0.0);
    designSection (v2Shelf, Biquad::LowShelf, rate, 220.0, 0.0, -4.0);
    designSection (v2Hp, Biquad::HighPass, rate, 25.0, 0.0);
    designSection (v3Hp, Biquad::HighPass, rate, 45.0, 0.0);
    designSection (v3Lp, Biquad::LowPass, rate, 8500.0, 0.0);
    designSection (v4Hp, Biquad::HighPass, rate, 40.0, 0.0);
    designSection (v4Lp, Biquad::LowPass, rate, 7000.0, 0.0);
    designSection (powerHp, Biquad::HighPass, rate, 25.0, 0.0);
    designSection (midScoop, Biquad::Peak, rate, 650.0, 0.8);
    designSection (presence, Biquad::HighShelf, rate, 3000.0, 0.0);
    designSection (lowPeak, Biquad::Peak, rate, 85.0, 1.1, 3.0);
    designSection (topPeak, Biquad::Peak, rate, 5200.0, 1.5);

    const float coef = (float) std::exp (-1.0 / (0.02 * rate));
    for (auto* g : { &preampGain, &v4Mix, &masterGain, &brightDb, &presenceDb, &midDb, &lowDb, &outLevel })
        g->coef = coef;

    tone.prepare (rate, kStackDual);

    // The rectifier's own setting is installed by the next updateTargets.
    sagComp.sampleRate = rate;
    sagComp.updateCoefs();
    rectState = -1;
    sagComp.gainReductionDb = 0.0f;
    sagDepth = 1.0f;
    sagCoef = (float) std::exp (-1.0 / (0.08 * rate));
    sagDb = 0.0f;
    supply.reset (0.0f);
    powerGain.reset (makeupDb);

    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Dual100Model::updateTargets()
{
    dirty = false;
    const float g = knobs[0] / 10.0f;
    const bool modern = choiceIndex (knobs[6]) == 1;
    const bool tube = choiceIndex (knobs[7]) == 1;

    tone.treble.target = std::max (knobs[1] / 10.0f, 0.001f);
    tone.mid.target = std::max (knobs[2] / 10.0f, 0.001f);
    tone.bass.target = (float) std::exp (((double) knobs[3] / 10.0 - 1.0) * 3.4);

    preampGain.target = modern ? std::pow (10.0f, (54.0f * g - 34.0f) / 20.0f)
                               : std::pow (10.0f, (46.0f * g - 32.0f) / 20.0f);
    v4Mix.target = modern ? 1.0f : 0.0f;
    brightDb.target = modern ? 3.0f : 1.5f;
    midDb.target = modern ? -4.5f : -1.0f;
    lowDb.target = modern ? 4.5f : 2.5f;
    outLevel.target = tube ? (modern ? 0.779f : 1.0824001f) : (modern ? 0.95f : 1.32f);

    masterGain.target = (knobs[5] / 10.0f) * (knobs[5] / 10.0f);
    presenceDb.target = (knobs[4] - 5.0f) * 1.8f;

    // A valve rectifier sags deeper and recovers slower than diodes. The
    // smoothed reduction carries over, so the switch itself does not click.
    if (tube && rectState != 1)
    {
        rectState = 1;
        sagComp.thresholdDb = -17.0f;
        sagComp.kneeDb = 10.0f;
        sagComp.ratio = 3.2f;
        sagComp.attack = 0.018f;
        sagComp.release = 0.32f;
        sagComp.updateCoefs();
        makeupDb = -0.6f * sagComp.curve (0.0f);
    }
    else if (! tube && rectState != 0)
    {
        rectState = 0;
        sagComp.thresholdDb = -12.0f;
        sagComp.kneeDb = 14.0f;
        sagComp.ratio = 2.0f;
        sagComp.attack = 0.01f;
        sagComp.release = 0.18f;
        sagComp.attackCoef = (float) std::exp (-1.0 / (sagComp.sampleRate * 0.01));
        sagComp.releaseCoef = (float) std::exp (-1.0 / (sagComp.sampleRate * 0.18));
        makeupDb = 1.5428572f;
    }
}

void Dual100Model::followFilterGains()
{
    followGain (bright, brightDb.value);
    followGain (presence, presenceDb.value);
    followGain (midScoop, midDb.value);
    followGain (lowPeak, lowDb.value);
    followGain (topPeak, 2.5f * v4Mix.value);
}

void Dual100Model::reset()
{
    for (auto* b : { &inHp, &v1Hp, &bright, &v2Shelf, &v2Hp, &v3Hp, &v3Lp, &v4Hp, &v4Lp, &powerHp, &midScoop,
                     &presence, &lowPeak, &topPeak })
        b->reset();
    for (auto* t : { &triode1, &triode2, &triode4, &triode3 })
        t->bias = 0.0f;
    power.xfmrState = 0.0f;
    speaker.reset();
    tone.clear();
    tone.forgetPositions();
    sagComp.gainReductionDb = 0.0f;
    sagDb = 0.0f;
    supply.reset (0.0f);
    powerGain.reset (makeupDb);

    updateTargets();
    for (auto* g : { &preampGain, &v4Mix, &masterGain, &brightDb, &presenceDb, &midDb, &lowDb, &outLevel })
        g->snap();
    tone.snap();
    tone.redesign();
    followFilterGains();
}

void Dual100Model::process (float* samples, int n)
{
    if (dirty)
        updateTargets();

    speaker.followCabinet (cabinet);

    for (int start = 0; start < n;)
    {
        const int m = std::min (64, n - start);
        for (auto* g : { &brightDb, &presenceDb, &midDb, &lowDb })
            g->advance (m);
        followFilterGains();
        tone.advance (m);

        for (int i = start; i < start + m; ++i)
        {
            sagGain = supply (sagDb);

            float x = run (inHp, samples[i]);
            x = highgain::triode (triode1, x * 2.8184f);
            x = run (v1Hp, x);
            x = run (bright, x);
            x = x * preampGain.step();
            x = run (v2Shelf, x);

            x = run (v2Hp, highgain::triode (triode2, x * 2.5119f / sagGain) * sagGain);
            const float c = run (v3Lp, run (v3Hp, highgain::shaper (triode3, x * 3.9811f / sagGain) * sagGain));
            const float e4 = run (v4Lp, run (v4Hp, highgain::triode (triode4, c * 3.1623f / sagGain) * sagGain));
            const float w4 = v4Mix.step();
            x = std::tanh ((e4 * w4 + (1.0f - w4) * c) * 1.1f) / 1.1f;

            const float y = (float) tone.process (x);
            x = y * 3.2f * masterGain.step();
            x = run (powerHp, x);
            const float e = run (midScoop, x);

            const float reductionDb = sagComp.advance (std::abs (e));
            const float g = powerGain (reductionDb + makeupDb);
            sagDb = sagCoef * sagDb + (1.0f - sagCoef) * reductionDb * sagDepth;

            x = power.process (e * g * 1.25f);
            x = run (presence, x);
            x = run (lowPeak, x);
            x = run (topPeak, x);
            if (speaker.active)
                x = speaker.process (x);
            samples[i] = x * 0.533f * outLevel.step();
        }
        start += m;
    }
}

} // namespace amp
