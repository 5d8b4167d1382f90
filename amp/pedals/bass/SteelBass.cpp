#include "amp/pedals/bass/SteelBass.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/bass/BassBlend.h"

#include <algorithm>

namespace amp
{

const float SteelBassCircuit::kCal = dbToGain (-6.0f);

template <> void SteelBass::reset()
{
    inputHp.reset();
    for (auto* s : { &bassShelf, &trebleShelf, &presencePeak, &firstOutputLp, &secondOutputLp })
        s->reset();
}

template <> void SteelBass::update()
{
    driveGain = dbToGain (34.0f * drive / 10.0f - 4.0f);
    designSection (bassShelf, Biquad::LowShelf, sampleRate, 80.0, 0.0, (double) (2.4f * (bass - 5.0f)));
    designSection (trebleShelf, Biquad::HighShelf, sampleRate, 3500.0, 0.0, (double) (2.4f * (treble - 5.0f)));
    designSection (presencePeak, Biquad::Peak, sampleRate, 1800.0, 0.8, (double) (2.0f * (presence - 5.0f)));
    blendMix = unitBlend (blend);
    levelGain = levelTaper (level, kCal);
}

template <> void SteelBass::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 25.0, rate);
    designSection (firstOutputLp, Biquad::LowPass, rate, 4500.0, -3.0, 0.0);
    designSection (secondOutputLp, Biquad::LowPass, rate, 7000.0, -3.0, 0.0);
    update();
    reset();
}

template <> float SteelBass::process (float x)
{
    const float h = inputHp.process (x);
    const float t = fastmath::tanh (runSection (bassShelf, h) * driveGain + 0.15f) - 0.1489f;
    const float u = runSection (secondOutputLp, runSection (firstOutputLp, runSection (trebleShelf, runSection (presencePeak, t))));
    // The driven path is levelled against its drive so that blending keeps
    // the loudness.
    const float w = u / std::fmax (0.25f * driveGain, 1.0f) * 1.4f * blendMix;
    return ((1.0f - blendMix) * h + w) * levelGain;
}

// In runs (see inRuns): each loop is one stretch of process() between its
// power functions, with the same operations.
template class PedalOf<SteelBassCircuit, Blocks::eachSample>;

} // namespace amp
