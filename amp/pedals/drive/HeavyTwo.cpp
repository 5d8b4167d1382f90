/*
 * Boosts the mids by a fixed peak, clips once at high gain, then equalises the clipped signal with
 * two peaks and a shelf before a final low-pass. The fixed filters are designed in prepare, the
 * knob-driven ones in update, which reads sampleRate.
 */
#include "amp/pedals/drive/HeavyTwo.h"
#include "amp/pedals/PedalBlocks.h"

namespace amp
{

// Output calibration: each pedal at its default knobs sits near unity loudness
// on a guitar-level signal.
const float HeavyTwoCircuit::kCal = dbToGain (-8.0f);

template <> void HeavyTwo::reset()
{
    inputHp.reset();
    preEmphasis.reset();
    outputLp.reset();
    lowPeak.reset();
    highPeak.reset();
    highShelf.reset();
}

template <> void HeavyTwo::update()
{
    // Dist 6 gives 38 dB, dist 10 gives 50.
    driveGain = dbToGain (20.0f + 30.0f * dist / 10.0f);
    designSection (lowPeak, Biquad::Peak, sampleRate, 100.0, 0.9, (double) (3.0f * (low - 5.0f)));
    // The high knob feeds two sections: at 8 this peak gains 9 dB and the shelf 3.6 dB; at 5 both
    // are flat.
    designSection (highPeak, Biquad::Peak, sampleRate, 1100.0, 0.9, (double) (3.0f * (high - 5.0f)));
    designSection (highShelf, Biquad::HighShelf, sampleRate, 3500.0, 0.0, (double) (1.2f * (high - 5.0f)));
    levelGain = levelTaper (level, kCal);
}

template <> void HeavyTwo::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 80.0, rate);
    designSection (preEmphasis, Biquad::Peak, rate, 1000.0, 0.7, 6.0);
    designSection (outputLp, Biquad::LowPass, rate, 6500.0, -3.0, 0.0);
    update();
    reset();
}

template <> float HeavyTwo::process (float x)
{
    const float a = runSection (preEmphasis, inputHp.process (x)) * driveGain;
    const float c = softClip (a, 0.5f, 6.0f);
    const float eq = runSection (highShelf, runSection (highPeak, runSection (lowPeak, c)));
    return runSection (outputLp, eq) * levelGain;
}

template class PedalOf<HeavyTwoCircuit, Blocks::eachSample>;

} // namespace amp
