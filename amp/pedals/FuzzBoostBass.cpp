/*
 * Turns samples into the sound of two fuzzes, a booster and two bass preamps, one sample at a
 * time. prepare() designs the fixed filters for a sample rate, then calls update() and reset();
 * update() turns knob values into the gains, mixes and tunable filters that process() reads.
 * process() filters, drives and clips the signal, then scales it, and the filter state it leaves
 * behind is carried to the next sample, so samples must arrive in order. BigPi also has a block
 * version of its path that must give the same result as its process().
 */
#include "amp/pedals/FuzzBoostBass.h"

#include <algorithm>

namespace amp
{

// Fixed output trims in dB. update() folds them into the volume or level gain, except in
// SilverBoost, which applies its own in process().
const float RoundFuzz::kCal = dbToGain (-12.5f);
const float BigPi::kCal = dbToGain (-8.7f);
const float SilverBoost::kCal = dbToGain (-0.5f);
const float SteelBass::kCal = dbToGain (-6.0f);
const float Dark7::kCal = dbToGain (-4.0f);

namespace
{
    // Maps a 0..10 knob to a 0..1 mix and holds values outside that range at the ends, so neither
    // side of a blend can go negative: 12 gives 1.
    float unitBlend (float knob) { return std::clamp (knob / 10.0f, 0.0f, 1.0f); }
}

//==============================================================================
void RoundFuzz::prepare (double rate)
{
    inputHp.design (OnePole::HighPass, 70.0, rate);
    preGainLp.design (OnePole::LowPass, 6000.0, rate);
    outputHp.design (OnePole::HighPass, 40.0, rate);
    designSection (outputLp, Biquad::LowPass, rate, 4800.0, -3.0, 0.0);
    update();
    reset();
}

void RoundFuzz::reset()
{
    inputHp.reset();
    preGainLp.reset();
    outputHp.reset();
    outputLp.reset();
    // With the envelope at zero the bias starts from its resting 0.35.
    biasEnvelope = 0.0f;
}

void RoundFuzz::update()
{
    const float f = fuzz / 10.0f;
    // The square keeps the lower half of the knob gentle: fuzz 6 gives 12 + 43.2 * 0.36 = 27.6 dB,
    // fuzz 10 gives 55.2 dB.
    fuzzGain = dbToGain (12.0f + 36.0f * (f * f) * 1.2f);
    volumeGain = dbToGain (5.2f * volume - 26.0f) * kCal;
}

float RoundFuzz::process (float x)
{
    const float g = preGainLp.process (inputHp.process (x)) * fuzzGain;
    // A fixed per-sample rate: the bias follows faster at higher oversampling.
    biasEnvelope += (std::fmin (std::fabs (g), 4.0f) - biasEnvelope) * 0.0004f;
    // The follower's input is capped at 4, so the bias stays between 0.35 at silence and 0.35 -
    // 0.48 = -0.13 at full drive.
    const float bias = 0.35f - 0.12f * biasEnvelope;
    // Taking off tanh (bias) makes zero input give zero output wherever the bias stands.
    const float y = fastmath::tanh (g + bias) - fastmath::tanh (bias);
    // Dividing by the same 1.6 keeps the slope near 1 for small signals and limits the result to
    // 0.625 either way.
    const float z = fastmath::tanh (1.6f * y) / 1.6f;
    return outputHp.process (runSection (outputLp, z)) * volumeGain;
}

//==============================================================================
void BigPi::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 70.0, rate);
    firstClipHp.design (OnePole::HighPass, 110.0, rate);
    interstageLp.design (OnePole::LowPass, 4000.0, rate);
    secondClipHp.design (OnePole::HighPass, 90.0, rate);
    postClipLp.design (OnePole::LowPass, 3000.0, rate);
    toneLp.design (OnePole::LowPass, 450.0, rate);
    toneHp.design (OnePole::HighPass, 1100.0, rate);
    update();
    reset();
}

void BigPi::reset()
{
    for (auto* s : { &inputHp, &firstClipHp, &interstageLp, &secondClipHp, &postClipLp, &toneLp, &toneHp })
        s->reset();
}

void BigPi::update()
{
    const float s = sustain / 10.0f;
    // Sustain 6 gives 8 + 12.96 + 3.6 = 24.6 dB, and the range runs from 8 to 50 dB.
    sustainGain = dbToGain (8.0f + 36.0f * (s * s) + 0.6f * sustain);
    toneMix = tone / 10.0f;
    volumeGain = dbToGain ((volume - 5.0f) * 4.0f) * kCal;
}

float BigPi::process (float x)
{
    const float b = firstClipHp.process (inputHp.process (x) * sustainGain);
    const float c = softClip (b, 0.5f, 2.5f);
    // The second stage sits on a small bias; its clipped value is removed so
    // that silence stays silent.
    const float d = secondClipHp.process (interstageLp.process (c) * 18.0f) + 0.04f;
    // The constant is softClip (0.04, 0.55, 3), worked out beforehand. It must be recomputed, here
    // and in runBlock(), if the bias or either clip setting changes.
    const float e = softClip (d, 0.55f, 3.0f) - 0.039994869f;
    const float f = postClipLp.process (e);
    // Both tone filters run whatever the mix, so their state is current when the knob moves. Tone
    // 5 gives 0.625 of the low-pass plus 0.5 of the high-pass.
    return (1.25f * (1.0f - toneMix) * toneLp.process (f) + toneMix * toneHp.process (f)) * volumeGain;
}

//==============================================================================
void SilverBoost::prepare (double rate)
{
    // Stored before update(), which designs the bright shelf from it, here and on later knob
    // changes.
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 25.0, rate);
    designSection (lowShelf, Biquad::LowShelf, rate, 110.0, 0.0, 2.0);
    designSection (presencePeak, Biquad::Peak, rate, 2800.0, 0.8, 1.5);
    designSection (outputLp, Biquad::LowPass, rate, 13000.0, -3.0, 0.0);
    update();
    reset();
}

void SilverBoost::reset()
{
    inputHp.reset();
    lowShelf.reset();
    presencePeak.reset();
    brightShelf.reset();
    outputLp.reset();
}

void SilverBoost::update()
{
    boostGain = dbToGain (2.0f * boost);
    // Off is a shelf of 0 dB, so the filter stays in the path and process() needs no branch.
    designSection (brightShelf, Biquad::HighShelf, sampleRate, 3500.0, 0.0, bright != 0 ? 4.0 : 0.0);
}

float SilverBoost::process (float x)
{
    const float g = runSection (presencePeak, runSection (lowShelf, inputHp.process (x))) * boostGain;
    // The squared term makes the two halves of the wave unequal before the clipper: 1 becomes
    // 1.08, -1 becomes -0.92.
    const float v = g + 0.08f * g * g;
    const float c = softClip (v, 1.4f, 3.0f);
    return runSection (outputLp, runSection (brightShelf, c)) * kCal;
}

//==============================================================================
void SteelBass::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 25.0, rate);
    designSection (firstOutputLp, Biquad::LowPass, rate, 4500.0, -3.0, 0.0);
    designSection (secondOutputLp, Biquad::LowPass, rate, 7000.0, -3.0, 0.0);
    update();
    reset();
}

void SteelBass::reset()
{
    inputHp.reset();
    for (auto* s : { &bassShelf, &trebleShelf, &presencePeak, &firstOutputLp, &secondOutputLp })
        s->reset();
}

void SteelBass::update()
{
    driveGain = dbToGain (34.0f * drive / 10.0f - 4.0f);
    // Knob 5 is flat; this shelf and the treble reach 12 dB either way, presence 10 dB.
    designSection (bassShelf, Biquad::LowShelf, sampleRate, 80.0, 0.0, (double) (2.4f * (bass - 5.0f)));
    designSection (trebleShelf, Biquad::HighShelf, sampleRate, 3500.0, 0.0, (double) (2.4f * (treble - 5.0f)));
    designSection (presencePeak, Biquad::Peak, sampleRate, 1800.0, 0.8, (double) (2.0f * (presence - 5.0f)));
    blendMix = unitBlend (blend);
    levelGain = levelTaper (level, kCal);
}

float SteelBass::process (float x)
{
    const float h = inputHp.process (x);
    // 0.1489 is tanh (0.15) rounded, which brings the biased clipper back to about zero at
    // silence. The bass shelf sits before the clipper, so it also changes how hard the lows are
    // driven.
    const float t = fastmath::tanh (runSection (bassShelf, h) * driveGain + 0.15f) - 0.1489f;
    const float u = runSection (secondOutputLp, runSection (firstOutputLp, runSection (trebleShelf, runSection (presencePeak, t))));
    // The driven path is levelled against its drive so that blending keeps
    // the loudness.
    const float w = u / std::fmax (0.25f * driveGain, 1.0f) * 1.4f * blendMix;
    return ((1.0f - blendMix) * h + w) * levelGain;
}

//==============================================================================
void Dark7::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 25.0, rate);
    designSection (driveLp, Biquad::LowPass, rate, 5500.0, -3.0, 0.0);
    update();
    reset();
}

void Dark7::reset()
{
    inputHp.reset();
    gruntHp.reset();
    for (auto* s : { &driveLp, &bassShelf, &loMidPeak, &hiMidPeak, &trebleShelf })
        s->reset();
}

void Dark7::update()
{
    // The corner falls by a factor of ten over the knob, letting more lows into the clipper: 400
    // Hz at 0, about 126 Hz at 5, 40 Hz at 10.
    gruntHp.design (OnePole::HighPass, 400.0 * std::pow (0.1, (double) grunt / 10.0), sampleRate);
    driveGain = dbToGain (6.0f + 40.0f * drive / 10.0f);
    blendMix = unitBlend (blend);
    designSection (bassShelf, Biquad::LowShelf, sampleRate, 100.0, 0.0, (double) (2.4f * (bass - 5.0f)));
    designSection (loMidPeak, Biquad::Peak, sampleRate, 500.0, 0.8, (double) (2.4f * (lomid - 5.0f)));
    designSection (hiMidPeak, Biquad::Peak, sampleRate, 1500.0, 0.8, (double) (2.4f * (himid - 5.0f)));
    designSection (trebleShelf, Biquad::HighShelf, sampleRate, 5000.0, 0.0, (double) (2.4f * (treble - 5.0f)));
    levelGain = levelTaper (level, kCal);
}

float Dark7::process (float x)
{
    const float h = inputHp.process (x);
    const float v = gruntHp.process (h) * driveGain + 0.1f;
    // As in BigPi, the constant is the clipped value of the bias alone, softClip (0.1, 0.6, 3),
    // and has to follow any change to those numbers.
    const float c = softClip (v, 0.6f, 3.0f) - 0.099846162f;
    // The clean side is taken after inputHp but before gruntHp, so grunt leaves its low end alone.
    const float m = (1.0f - blendMix) * h + 0.9f * blendMix * runSection (driveLp, c);
    return runSection (trebleShelf, runSection (hiMidPeak, runSection (loMidPeak, runSection (bassShelf, m)))) * levelGain;
}

void RoundFuzz::processBlock (float* samples, int n) { processEach (*this, samples, n); }
// In runs (see inRuns): each loop is one stretch of process() between its
// power functions, with the same operations.
inline void BigPi::runBlock (float* samples, int n)
{
    // Each filter still sees the samples in their order, so its state moves as in process(); any
    // change to one path must be made in the other. The input s is overwritten only in the last
    // loop, and v holds a run only while m is at most pedalRunLength.
    inRuns (samples, n, [this] (float* s, int m) {
        float v[pedalRunLength];
        for (int i = 0; i < m; ++i)
            v[i] = firstClipHp.process (inputHp.process (s[i]) * sustainGain);
        for (int i = 0; i < m; ++i)
            v[i] = softClip (v[i], 0.5f, 2.5f);
        for (int i = 0; i < m; ++i)
            v[i] = secondClipHp.process (interstageLp.process (v[i]) * 18.0f) + 0.04f;
        for (int i = 0; i < m; ++i)
            v[i] = softClip (v[i], 0.55f, 3.0f) - 0.039994869f;
        for (int i = 0; i < m; ++i)
        {
            const float f = postClipLp.process (v[i]);
            s[i] = (1.25f * (1.0f - toneMix) * toneLp.process (f) + toneMix * toneHp.process (f)) * volumeGain;
        }
    });
}
void SilverBoost::processBlock (float* samples, int n) { processEach (*this, samples, n); }
void SteelBass::processBlock (float* samples, int n) { processEach (*this, samples, n); }
void Dark7::processBlock (float* samples, int n) { processEach (*this, samples, n); }

// The blocks at the processor's widest instruction set (see BlockLevels.h).
void BigPi::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }

} // namespace amp
