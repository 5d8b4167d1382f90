#include "amp/models/Block120Model.h"
#include "amp/models/ValveParts.h"

#include "amp/models/HighGainStages.h"

#include <algorithm>
#include <cmath>

namespace amp
{

std::string Block120Model::description() const
{
    return "Early-90s American 120W high gain: tight, aggressive, rhythm and lead channels, 6L6";
}

std::vector<ParamSpec> Block120Model::params() const
{
    return {
        ParamSpec::knob ("rpre", "PRE GAIN", 4.0f),
        stacked (ParamSpec::toggleSwitch ("bright", "BRIGHT")),
        stacked (ParamSpec::toggleSwitch ("crunch", "CRUNCH")),
        ParamSpec::knob ("lpre", "PRE GAIN ", 6.5f),
        ParamSpec::knob ("low", "LOW", 6.0f),
        ParamSpec::knob ("mid", "MID"),
        ParamSpec::knob ("high", "HIGH", 6.0f),
        ParamSpec::knob ("rpost", "POST GAIN", 4.0f),
        ParamSpec::knob ("lpost", "POST GAIN ", 3.5f),
        ParamSpec::knob ("resonance", "RESONANCE"),
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::choice ("ch", "CHANNEL", { "RHYTHM", "LEAD" }, 1),
    };
}

PanelTheme Block120Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff1e1e20;
    t.panelBottom = 0xff0a0a0b;
    t.stripTop = 0xffdfe1e3;
    t.stripBottom = 0xffb9bcc0;
    t.ink = 0xff111111;
    t.titleInk = 0xffeeeeec;
    t.cap = 0xff1a1a1a;
    t.outline = 0x70c8ccd0;
    t.kstyle = 6;
    t.groupBoxes = 1;
    t.badgePlate = true;
    t.badge = "120";
    t.groups = {
                 { 0, 1, "RHYTHM", 0x00000000 },
                 { 2, 2, "LEAD", 0x00000000 },
                 { 3, 5, "EQUALIZATION", 0x00000000 },
                 { 6, 6, "RHYTHM", 0x00000000 },
                 { 7, 7, "LEAD", 0x00000000 },
                 { 8, 9, "POWER AMP", 0x00000000 } };
    return t;
}

namespace
{
const PushPullSpec powerSpec { -0.6f, 0.02f, 0.6f };
} // namespace

void Block120Model::prepare (double rate, int)
{
    sampleRate = rate;
    stageRate = rate;
    power.prepare (powerSpec, rate);

    speaker.prepare (rate);

    for (auto* t : { &rhythm1, &rhythm2, &lead1, &lead2, &lead4, &rhythm3, &lead3, &lead5 })
        t->prepare (rate);

    designSection (inHp, Biquad::HighPass, rate, 40.0, 0.0);
    designSection (r1Hp, Biquad::HighPass, rate, 25.0, 0.0);
    designSection (bright, Biquad::HighShelf, rate, 2000.0, 0.0);
    designSection (r2Hp, Biquad::HighPass, rate, 50.0, 0.0);
    designSection (r3Lp, Biquad::LowPass, rate, 8000.0, 0.0);
    designSection (l1Hp, Biquad::HighPass, rate, 40.0, 0.0);
    designSection (l1Shelf, Biquad::LowShelf, rate, 300.0, 0.0, -8.0);
    designSection (l2Hp, Biquad::HighPass, rate, 90.0, 0.0);
    designSection (l2Lp, Biquad::LowPass, rate, 9000.0, 0.0);
    designSection (l3Hp, Biquad::HighPass, rate, 70.0, 0.0);
    designSection (l3Lp, Biquad::LowPass, rate, 7000.0, 0.0);
    designSection (l4Hp, Biquad::HighPass, rate, 50.0, 0.0);
    designSection (l4Lp, Biquad::LowPass, rate, 6500.0, 0.0);
    designSection (powerHp, Biquad::HighPass, rate, 30.0, 0.0);
    designSection (presence, Biquad::HighShelf, rate, 3000.0, 0.0);
    designSection (resonance, Biquad::LowShelf, rate, 100.0, 0.0);

    const float coef = (float) std::exp (-1.0 / (0.02 * rate));
    for (auto* g : { &rhythmGain, &leadGain, &rhythmPost, &leadPost, &crunchMix, &leadMix, &brightDb, &presenceDb,
                     &resonanceDb })
        g->coef = coef;

    tone.prepare (rate, kStack5150);

    setupSag (sagComp, rate, -13.0f, 14.0f, 2.5f, 0.01f, 0.2f);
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

void Block120Model::updateTargets()
{
    dirty = false;
    const float rpre = knobs[0], lpre = knobs[3], low = knobs[4], mid = knobs[5], high = knobs[6],
                rpost = knobs[7], lpost = knobs[8];

    tone.treble.target = std::max (high / 10.0f, 0.001f);
    tone.mid.target = std::max (mid / 10.0f, 0.001f);
    tone.bass.target = (float) std::exp (((double) low / 10.0 - 1.0) * 3.4);

    rhythmGain.target = std::pow (10.0f, (40.0f * rpre / 10.0f - 32.0f) / 20.0f);
    leadGain.target = std::pow (10.0f, (46.0f * lpre / 10.0f - 34.0f) / 20.0f);
    rhythmPost.target = (rpost / 10.0f) * (rpost / 10.0f);
    leadPost.target = (lpost / 10.0f) * (lpost / 10.0f);
    crunchMix.target = choiceIndex (knobs[2]) == 1 ? 1.0f : 0.0f;
    brightDb.target = choiceIndex (knobs[1]) == 1 ? 6.0f : 0.0f;
    leadMix.target = choiceIndex (knobs[11]) == 1 ? 1.0f : 0.0f;
    presenceDb.target = 0.9f * knobs[10];
    resonanceDb.target = 0.9f * knobs[9];
}

void Block120Model::followFilterGains()
{
    followGain (bright, brightDb.value);
    followGain (presence, presenceDb.value);
    followGain (resonance, resonanceDb.value);
}

void Block120Model::reset()
{
    for (auto* b : { &inHp, &r1Hp, &bright, &r2Hp, &r3Lp, &l1Hp, &l1Shelf, &l2Hp, &l2Lp, &l3Hp, &l3Lp, &l4Hp,
                     &l4Lp, &powerHp, &presence, &resonance })
        b->reset();
    for (auto* t : { &rhythm1, &rhythm2, &lead1, &lead2, &lead4, &rhythm3, &lead3, &lead5 })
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
    for (auto* g : { &rhythmGain, &leadGain, &rhythmPost, &leadPost, &crunchMix, &leadMix, &brightDb, &presenceDb,
                     &resonanceDb })
        g->snap();
    tone.snap();
    tone.redesign();
    followFilterGains();
}

float Block120Model::rhythmPath (float t)
{
    float x = highgain::triode (rhythm1, t * 2.8184f);
    x = run (r1Hp, x);
    x = run (bright, x);
    x = x * rhythmGain.step();
    const float a = run (r2Hp, highgain::triode (rhythm2, x * 2.5119f / sagGain) * sagGain);
    const float c = run (r3Lp, highgain::shaper (rhythm3, a * 3.1623f / sagGain) * sagGain);
    const float crunch = crunchMix.step();
    return (crunch * c + (1.0f - crunch) * a) * 1.6f * rhythmPost.step();
}

float Block120Model::leadPath (float t)
{
    float x = highgain::triode (lead1, t * 2.8184f);
    x = run (l1Hp, x);
    x = x * leadGain.step();
    x = run (l1Shelf, x);
    x = run (l2Lp, run (l2Hp, highgain::triode (lead2, x * 2.8184f / sagGain) * sagGain));
    x = run (l3Lp, run (l3Hp, highgain::shaper (lead3, x * 3.5481f / sagGain) * sagGain));
    x = run (l4Lp, run (l4Hp, highgain::triode (lead4, x * 2.5119f / sagGain) * sagGain));
    const float s5 = highgain::shaper (lead5, x * 2.2387f / sagGain);
    return sagGain * s5 * 1.4f * leadPost.step();
}

void Block120Model::process (float* samples, int n)
{
    if (dirty)
        updateTargets();

    speaker.followCabinet (cabinet);

    for (int start = 0; start < n;)
    {
        const int m = std::min (64, n - start);
        for (auto* g : { &brightDb, &presenceDb, &resonanceDb })
            g->advance (m);
        followFilterGains();
        tone.advance (m);

        for (int i = start; i < start + m; ++i)
        {
            sagGain = supply (sagDb);

            const float t = run (inHp, samples[i]);
            const float w = leadMix.step();

            // A channel whose weight is exactly zero does not run at all.
            float out;
            if (w <= 0.0f)
                out = rhythmPath (t);
            else if (w >= 1.0f)
                out = leadPath (t);
            else
            {
                const float r = rhythmPath (t);
                out = (1.0f - w) * r + w * leadPath (t);
            }

            float x = std::tanh (1.1f * out) / 1.1f;
            const float y = (float) tone.process (x);
            const float e = run (powerHp, 3.0f * y);

            const float reductionDb = sagComp.advance (std::abs (e));
            const float g = powerGain (reductionDb + makeupDb);
            sagDb = sagCoef * sagDb + (1.0f - sagCoef) * reductionDb * sagDepth;

            x = power.process (e * g * 1.3f);
            x = run (presence, x);
            x = run (resonance, x);
            if (speaker.active)
                x = speaker.process (x);
            samples[i] = x * 0.5f;
        }
        start += m;
    }
}

} // namespace amp
