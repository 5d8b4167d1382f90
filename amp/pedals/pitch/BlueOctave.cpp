#include "amp/pedals/pitch/BlueOctave.h"
#include "amp/pedals/PedalBlocks.h"

#include <algorithm>
#include <iterator>

namespace amp
{

const float BlueOctaveCircuit::kSubCal = dbToGain (6.0f);

template <> void BlueOctave::reset()
{
    envelope = 0.0f;
    armed = false;
    flipFlop1 = flipFlop2 = 1.0f;
    gate = 0.0f;
    inputHp.reset();
    outputHp.reset();
    for (auto* s : { &firstTrackingLp, &secondTrackingLp, &octave1Lp, &octave2Lp })
        s->reset();
}

template <> void BlueOctave::update()
{
    auto taper = [] (float knob) {
        const float v = std::clamp (knob / 10.0f, 0.0f, 1.0f);
        return 2.83f * std::pow (v, 1.5f);
    };
    directGain = taper (direct);
    octave1Gain = taper (oct1) * kSubCal;
    octave2Gain = taper (oct2) * kSubCal;
}

template <> void BlueOctave::prepare (double rate)
{
    inputHp.design (OnePole::HighPass, 60.0, rate);
    firstTrackingLp.design (Biquad::LowPass, rate, 320.0, -3.0, 0.0);
    secondTrackingLp.design (Biquad::LowPass, rate, 320.0, -3.0, 0.0);
    octave1Lp.design (Biquad::LowPass, rate, 900.0, -3.0, 0.0);
    octave2Lp.design (Biquad::LowPass, rate, 600.0, -3.0, 0.0);
    outputHp.design (OnePole::HighPass, 20.0, rate);
    envelopeRiseStep = smoothingStep (0.002, rate);
    envelopeFallStep = smoothingStep (0.060, rate);
    update();
    reset();
}

inline void BlueOctaveCircuit::follow (float t) noexcept
{
    const float a = std::fabs (t);
    envelope += (a - envelope) * (a > envelope ? envelopeRiseStep : envelopeFallStep);

    // Schmitt trigger with hysteresis at a quarter of the envelope: one clean
    // toggle per period of the tracked fundamental.
    const float h = 0.25f * envelope;
    if (armed && t < -h)
    {
        armed = false;
    }
    else if (! armed && t > h)
    {
        armed = true;
        const bool wasLow = flipFlop1 < 0.0f;
        flipFlop1 = -flipFlop1;
        if (wasLow)
            flipFlop2 = -flipFlop2;
    }

    const float gateTarget = envelope > 0.004f ? 1.0f : 0.0f;
    gate += (gateTarget - gate) * (gateTarget > gate ? 0.01f : 0.0005f);
}

template <> float BlueOctave::process (float x)
{
    const float t = secondTrackingLp.process (firstTrackingLp.process (inputHp.process (x)));
    follow (t);
    const float o1 = octave1Lp.process (t * flipFlop1) * gate;
    const float o2 = octave2Lp.process (t * flipFlop2) * gate * octave2Gain;
    return x * directGain + outputHp.process (o1 * octave1Gain + o2);
}

// In runs (see inRuns): the input and tracking filters, the envelope with the
// trigger and the gate, the octave filters, and the output filter each over
// the whole run, with the operations of process(). One sample's path holds
// more state than the processor has registers for; each stage alone keeps
// its own state in registers, and its recurrence overlaps the next samples'.
// The block runs on a copy of the pedal on the stack, whose fields no write
// of a sample can overwrite as far as the compiler can tell (see "Blocks
// on a copy" in Pedal.h).
template <> inline void BlueOctave::runBlock (float* samples, int n)
{
    BlueOctave p (*this);
    inRuns (samples, n, [&p] (float* s, int m) {
        float t[pedalRunLength], o1[pedalRunLength], o2[pedalRunLength], g[pedalRunLength];
        for (int i = 0; i < m; ++i)
            t[i] = p.firstTrackingLp.process (p.inputHp.process (s[i]));
        for (int i = 0; i < m; ++i)
            t[i] = p.secondTrackingLp.process (t[i]);
        for (int i = 0; i < m; ++i)
        {
            p.follow (t[i]);
            o1[i] = t[i] * p.flipFlop1;
            o2[i] = t[i] * p.flipFlop2;
            g[i] = p.gate;
        }
        for (int i = 0; i < m; ++i)
        {
            const float first = p.octave1Lp.process (o1[i]) * g[i];
            const float second = p.octave2Lp.process (o2[i]) * g[i] * p.octave2Gain;
            o1[i] = first * p.octave1Gain + second;
        }
        for (int i = 0; i < m; ++i)
            s[i] = s[i] * p.directGain + p.outputHp.process (o1[i]);
    });
    *this = p;
}

template class PedalOf<BlueOctaveCircuit, Blocks::inRuns>;

} // namespace amp
