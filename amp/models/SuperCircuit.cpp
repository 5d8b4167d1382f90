#include "amp/models/SuperCircuit.h"

#include "amp/AmpModel.h"
#include "amp/models/ValveParts.h"

namespace amp
{

namespace
{
    constexpr float charge = 0.25f, floorBias = -0.79999995f;
    const PushPullSpec powerSpec { -0.5f, 0.02f, 0.8f };
}

const SuperVoice kSuper59Voice {
    &kStack1959, 2.5119f, 2.5119f, 4.4668f,
    12, 5200, 90, -6, 15, 25, 8000, 30,
    true, 0.346f
};

const SuperVoice kSuperBass70Voice {
    &kStack1992, 2.1135f, 2.1135f, 4.4668f,
    6, 4600, 120, 1.5, 6, 10, 7000, 14,
    false, 0.39f
};

void SuperCircuit::prepare (double rate)
{
    stageRate = rate;
    power.prepare (powerSpec, rate);
    speaker.prepare (rate);

    for (auto* t : { &triode1, &triode2, &triode3 })
        t->prepare (rate);

    const auto& v = *voice;
    designSection (inHp, Biquad::HighPass, rate, 20, 0, 0);
    designSection (ch1Shelf, Biquad::LowShelf, rate, 120, 0, 1.5);
    designSection (ch1Hp, Biquad::HighPass, rate, v.ch1Hp, 0, 0);
    designSection (ch1Lp, Biquad::LowPass, rate, v.ch1Lp, 0, 0);
    designSection (ch2Shelf, Biquad::LowShelf, rate, v.ch2ShelfFreq, 0, v.ch2ShelfDb);
    designSection (ch2Hp, Biquad::HighPass, rate, v.ch2Hp, 0, 0);
    designSection (bright, Biquad::HighShelf, rate, 1200, 0, 0);
    designSection (v3Hp, Biquad::HighPass, rate, v.v3Hp, 0, 0);
    designSection (v3Lp, Biquad::LowPass, rate, v.v3Lp, 0, 0);
    designSection (powerHp, Biquad::HighPass, rate, v.powerHp, 0, 0);
    designSection (presenceShelf, Biquad::HighShelf, rate, 3200, 0, 0);
    designSection (resonance, Biquad::Peak, rate, 90, 1, 3);

    for (auto* g : { &vol1Gain, &vol2Gain, &brightDb, &presenceDb })
        g->setTime (0.02, rate);

    tone.prepare (rate, *v.stack);

    setupSag (sagComp, rate, -16.0f, 14.0f, 2.5f, 0.012f, 0.25f);
    makeupDb = -0.6f * sagComp.curve (0.0f);
    sagDepth = 1.0f;
    sagCoef = (float) std::exp (-1.0 / (0.08 * rate));
    sagDb = 0.0f;
}

void SuperCircuit::updateTargets (const Knobs& k)
{
    tone.setTargets (linearPot (k[treble]), linearPot (k[middle]), bassPot (k[bass]));
    presenceDb.target = (k[presence] - 5.0f) * 1.7f;

    // One input alone plays a little louder than the two jumped together.
    float w1 = 0.5f, w2 = 0.5f;
    switch (choiceIndex (k[ch]))
    {
        case 0: w1 = 0.7f; w2 = 0.0f; break;
        case 1: w1 = 0.0f; w2 = 0.7f; break;
        default: break;
    }
    vol1Gain.target = std::pow (k[vol1] / 10.0f, 2.2f) * w1;
    vol2Gain.target = std::pow (k[vol2] / 10.0f, 2.2f) * w2;
    brightDb.target = voice->brightFollowsVolume ? (1.0f - k[vol2] / 10.0f) * 12.0f : 0.0f;
}

void SuperCircuit::reset (const Knobs& knobs)
{
    for (auto* s : { &inHp, &ch1Shelf, &ch1Hp, &ch1Lp, &ch2Shelf, &ch2Hp, &bright, &v3Hp, &v3Lp, &powerHp, &presenceShelf, &resonance })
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

    updateTargets (knobs);
    for (auto* g : { &vol1Gain, &vol2Gain, &brightDb, &presenceDb })
        g->snap();
    tone.snap();
    tone.advance (0);
    followGain (bright, brightDb.value);
    followGain (presenceShelf, presenceDb.value);
}

void SuperCircuit::process (float* samples, int n, int cabinet)
{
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

float SuperCircuit::sample (float x)
{
    sagGain = std::pow (10.0f, 0.05f * sagDb);
    const auto& v = *voice;

    const float x1 = run (inHp, x);

    float a = run (ch1Shelf, x1);
    a = triode1.process (a * v.v1Gain, charge, floorBias);
    a = run (ch1Hp, a);
    a = run (ch1Lp, a);

    float b = run (ch2Shelf, x1);
    b = triode2.process (b * v.v2Gain, charge, floorBias);
    b = run (ch2Hp, b);
    b = run (bright, b);

    x = vol1Gain.step() * a + vol2Gain.step() * b;

    x = triode3.process (x * v.v3Gain / sagGain, charge, floorBias) * sagGain;
    x = run (v3Hp, x);
    x = run (v3Lp, x);
    x = std::tanh (1.1f * x) / 1.1f;
    const float y = (float) tone.process ((double) x);
    const float e = run (powerHp, 3.0f * y);

    const float g = sagStep (sagComp, e, makeupDb, sagDb, sagCoef, sagDepth);
    x = power.process (e * g * 1.8f);
    x = run (presenceShelf, x);
    x = run (resonance, x);
    x = speaker.process (x);
    return x * v.outputScale;
}

} // namespace amp
