/*
 * Drives a guitar signal through two tanh stages in cascade, then a treble shelf, a low-pass and
 * the level gain. The gain knob raises both stages together. prepare must set sampleRate before it
 * calls update, which designs the shelf from it.
 */
#include "amp/pedals/drive/BlueDrive.h"
#include "amp/pedals/PedalBlocks.h"

namespace amp
{

// Output calibration: each pedal at its default knobs sits near unity loudness
// on a guitar-level signal.
const float BlueDriveCircuit::kCal = dbToGain (-12.0f);

template <> void BlueDrive::reset()
{
    inputHp.reset();
    interstageHp.reset();
    outputLp.reset();
    toneShelf.reset();
}

template <> void BlueDrive::update()
{
    // Gain 5 gives 18 dB here and 11 dB in the second stage.
    firstGain = dbToGain (6.0f + 24.0f * gain / 10.0f);
    secondGain = dbToGain (2.0f + 18.0f * gain / 10.0f);
    designSection (toneShelf, Biquad::HighShelf, sampleRate, 1800.0, 0.0, (double) (2.4f * tone - 12.0f));
    levelGain = levelTaper (level, kCal);
}

template <> void BlueDrive::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 90.0, rate);
    interstageHp.design (OnePole::HighPass, 40.0, rate);
    designSection (outputLp, Biquad::LowPass, rate, 7500.0, -3.0, 0.0);
    update();
    reset();
}

template <> float BlueDrive::process (float x)
{
    const float a = inputHp.process (x);
    // The subtraction takes off the bias's own output; the high-pass that follows blocks the
    // offset left by uneven clipping.
    const float b = fastmath::tanh (a * firstGain + 0.12f) - 0.1194f;
    const float c = interstageHp.process (b) * secondGain;
    const float d = fastmath::tanh (0.8f * c) / 0.8f;
    return runSection (outputLp, runSection (toneShelf, d)) * levelGain;
}

template class PedalOf<BlueDriveCircuit, Blocks::eachSample>;

} // namespace amp
