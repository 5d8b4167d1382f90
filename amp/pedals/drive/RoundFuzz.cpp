/*
 * Distorts with two tanh stages, the first around a bias that falls as the driven signal gets
 * louder. biasEnvelope carries that level from sample to sample, so samples must be processed in
 * order, and reset returns it to silence.
 */
#include "amp/pedals/drive/RoundFuzz.h"
#include "amp/pedals/PedalBlocks.h"

#include <algorithm>

namespace amp
{

const float RoundFuzzCircuit::kCal = dbToGain (-12.5f);

template <> void RoundFuzz::reset()
{
    inputHp.reset();
    preGainLp.reset();
    outputHp.reset();
    outputLp.reset();
    biasEnvelope = 0.0f;
}

template <> void RoundFuzz::update()
{
    const float f = fuzz / 10.0f;
    // Fuzz 6 gives about 27.6 dB, fuzz 10 gives 55.2.
    fuzzGain = dbToGain (12.0f + 36.0f * (f * f) * 1.2f);
    volumeGain = dbToGain (5.2f * volume - 26.0f) * kCal;
}

template <> void RoundFuzz::prepare (double rate)
{
    inputHp.design (OnePole::HighPass, 70.0, rate);
    preGainLp.design (OnePole::LowPass, 6000.0, rate);
    outputHp.design (OnePole::HighPass, 40.0, rate);
    designSection (outputLp, Biquad::LowPass, rate, 4800.0, -3.0, 0.0);
    update();
    reset();
}

template <> float RoundFuzz::process (float x)
{
    const float g = preGainLp.process (inputHp.process (x)) * fuzzGain;
    // A fixed per-sample rate: the bias follows faster at higher oversampling.
    biasEnvelope += (std::fmin (std::fabs (g), 4.0f) - biasEnvelope) * 0.0004f;
    // The envelope stays within 0 to 4, so the bias runs from 0.35 in silence down to -0.13.
    const float bias = 0.35f - 0.12f * biasEnvelope;
    // Subtracting tanh of the current bias keeps zero input at zero wherever the bias sits.
    const float y = fastmath::tanh (g + bias) - fastmath::tanh (bias);
    const float z = fastmath::tanh (1.6f * y) / 1.6f;
    return outputHp.process (runSection (outputLp, z)) * volumeGain;
}

template class PedalOf<RoundFuzzCircuit, Blocks::eachSample>;

} // namespace amp
