/*
 * Lifts the treble, adds a high-passed, boosted copy of the signal to itself, clips the sum and
 * blends a low-pass and a high-pass of the result. update changes gains and the tone blend but no
 * filter, so turning a knob leaves the filters and their states as they are.
 */
#include "amp/pedals/drive/OrangeOne.h"
#include "amp/pedals/PedalBlocks.h"

namespace amp
{

// Output calibration: each pedal at its default knobs sits near unity loudness
// on a guitar-level signal.
const float OrangeOneCircuit::kCal = dbToGain (-8.1f);

template <> void OrangeOne::reset()
{
    inputHp.reset();
    gainHp.reset();
    toneLp.reset();
    toneHp.reset();
    preEmphasis.reset();
    outputLp.reset();
}

template <> void OrangeOne::update()
{
    const float d = dist / 10.0f;
    // Dist 5 gives 14 + 34 * 0.25 * 1.15, about 23.8 dB; dist 10 gives 53.1 dB.
    driveGain = dbToGain (14.0f + 34.0f * (d * d) * 1.15f);
    toneMix = tone / 10.0f;
    levelGain = levelTaper (level, kCal);
}

template <> void OrangeOne::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 100.0, rate);
    designSection (preEmphasis, Biquad::HighShelf, rate, 1000.0, 0.0, 6.0);
    gainHp.design (OnePole::HighPass, 220.0, rate);
    toneLp.design (OnePole::LowPass, 500.0, rate);
    toneHp.design (OnePole::HighPass, 1200.0, rate);
    designSection (outputLp, Biquad::LowPass, rate, 6500.0, -3.0, 0.0);
    update();
    reset();
}

template <> float OrangeOne::process (float x)
{
    const float a = inputHp.process (x);
    const float v = runSection (preEmphasis, a) * 4.0f;
    // The unboosted signal stays in the sum, so lows below the 220 Hz corner reach the clipper
    // with little of the drive gain.
    const float s = v + driveGain * gainHp.process (v);
    const float c = softClip (s, 0.5f, 6.0f);
    // Tone 5 weighs the low-pass 0.8 and the high-pass 0.5; tone 0 leaves just the low-pass, at
    // 1.6.
    const float t = 1.6f * (1.0f - toneMix) * toneLp.process (c) + toneMix * toneHp.process (c);
    return runSection (outputLp, t) * levelGain;
}

// The clipping pedals in runs (see inRuns): each loop below is one stretch of
// process() between its power functions, with the same operations.
template <> inline void OrangeOne::runBlock (float* samples, int n)
{
    inRuns (samples, n, [this] (float* s, int m) {
        // One array serves the whole chain; it holds pedalRunLength samples, so m must not exceed
        // that.
        float c[pedalRunLength];
        for (int i = 0; i < m; ++i)
        {
            const float a = inputHp.process (s[i]);
            const float v = runSection (preEmphasis, a) * 4.0f;
            c[i] = v + driveGain * gainHp.process (v);
        }
        for (int i = 0; i < m; ++i)
            c[i] = softClip (c[i], 0.5f, 6.0f);
        for (int i = 0; i < m; ++i)
        {
            const float t = 1.6f * (1.0f - toneMix) * toneLp.process (c[i]) + toneMix * toneHp.process (c[i]);
            s[i] = runSection (outputLp, t) * levelGain;
        }
    });
}

template class PedalOf<OrangeOneCircuit, Blocks::inRuns>;

} // namespace amp
