/*
 * Splits the high-passed input into a clean path and a clipped one, blends them, then applies four
 * tone filters and the level gain. process() reads only what update() derived, so a changed knob
 * is not heard until update() runs.
 */
#include "amp/pedals/bass/Dark7.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/bass/BassBlend.h"

#include <algorithm>

namespace amp
{

const float Dark7Circuit::kCal = dbToGain (-4.0f);

template <> void Dark7::reset()
{
    inputHp.reset();
    gruntHp.reset();
    for (auto* s : { &driveLp, &bassShelf, &loMidPeak, &hiMidPeak, &trebleShelf })
        s->reset();
}

template <> void Dark7::update()
{
    // Grunt 0 cuts below 400 Hz, 5 below about 126 Hz and 10 below 40 Hz.
    gruntHp.design (OnePole::HighPass, 400.0 * std::pow (0.1, (double) grunt / 10.0), sampleRate);
    // Drive 5 gives 26 dB, a gain of about 20.
    driveGain = dbToGain (6.0f + 40.0f * drive / 10.0f);
    blendMix = unitBlend (blend);
    // Each tone knob is flat at 5 and reaches 12 dB of cut at 0 or boost at 10.
    designSection (bassShelf, Biquad::LowShelf, sampleRate, 100.0, 0.0, (double) (2.4f * (bass - 5.0f)));
    designSection (loMidPeak, Biquad::Peak, sampleRate, 500.0, 0.8, (double) (2.4f * (lomid - 5.0f)));
    designSection (hiMidPeak, Biquad::Peak, sampleRate, 1500.0, 0.8, (double) (2.4f * (himid - 5.0f)));
    designSection (trebleShelf, Biquad::HighShelf, sampleRate, 5000.0, 0.0, (double) (2.4f * (treble - 5.0f)));
    levelGain = levelTaper (level, kCal);
}

template <> void Dark7::prepare (double rate)
{
    // The rate has to be stored before update(), which designs its filters with it.
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 25.0, rate);
    designSection (driveLp, Biquad::LowPass, rate, 5500.0, -3.0, 0.0);
    update();
    reset();
}

template <> float Dark7::process (float x)
{
    const float h = inputHp.process (x);
    const float v = gruntHp.process (h) * driveGain + 0.1f;
    const float c = softClip (v, 0.6f, 3.0f) - 0.099846162f;
    // Blend 5 mixes 0.5 clean with 0.45 driven; at blend 0 driveLp still runs, so its state stays
    // current.
    const float m = (1.0f - blendMix) * h + 0.9f * blendMix * runSection (driveLp, c);
    return runSection (trebleShelf, runSection (hiMidPeak, runSection (loMidPeak, runSection (bassShelf, m)))) * levelGain;
}

// In runs (see inRuns): each loop is one stretch of process() between its
// power functions, with the same operations.
template class PedalOf<Dark7Circuit, Blocks::eachSample>;

} // namespace amp
