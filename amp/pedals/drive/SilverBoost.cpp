/*
 * Lifts the lows and presence, applies the boost gain, clips softly, then shapes the top and
 * scales by a calibration gain. prepare() designs the fixed filters, while update() redoes just
 * what the boost knob and bright switch change.
 */
#include "amp/pedals/drive/SilverBoost.h"
#include "amp/pedals/PedalBlocks.h"

#include <algorithm>

namespace amp
{

const float SilverBoostCircuit::kCal = dbToGain (-0.5f);

template <> void SilverBoost::reset()
{
    inputHp.reset();
    lowShelf.reset();
    presencePeak.reset();
    brightShelf.reset();
    outputLp.reset();
}

template <> void SilverBoost::update()
{
    boostGain = dbToGain (2.0f * boost);
    // Off is a 0 dB shelf, so process() runs the section without a branch.
    designSection (brightShelf, Biquad::HighShelf, sampleRate, 3500.0, 0.0, bright != 0 ? 4.0 : 0.0);
}

template <> void SilverBoost::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 25.0, rate);
    designSection (lowShelf, Biquad::LowShelf, rate, 110.0, 0.0, 2.0);
    designSection (presencePeak, Biquad::Peak, rate, 2800.0, 0.8, 1.5);
    designSection (outputLp, Biquad::LowPass, rate, 13000.0, -3.0, 0.0);
    update();
    reset();
}

template <> float SilverBoost::process (float x)
{
    const float g = runSection (presencePeak, runSection (lowShelf, inputHp.process (x))) * boostGain;
    // The square pushes both halves upward: 1 becomes 1.08 and -1 becomes -0.92, so they meet the
    // clipper at different levels.
    const float v = g + 0.08f * g * g;
    const float c = softClip (v, 1.4f, 3.0f);
    return runSection (outputLp, runSection (brightShelf, c)) * kCal;
}

// In runs (see inRuns): each loop is one stretch of process() between its
// power functions, with the same operations.
template class PedalOf<SilverBoostCircuit, Blocks::eachSample>;

} // namespace amp
