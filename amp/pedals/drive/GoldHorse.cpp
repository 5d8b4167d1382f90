#include "amp/pedals/drive/GoldHorse.h"
#include "amp/pedals/PedalBlocks.h"

namespace amp
{

// Output calibration: each pedal at its default knobs sits near unity loudness
// on a guitar-level signal.
const float GoldHorseCircuit::kCal = dbToGain (-6.9f);

template <> void GoldHorse::reset()
{
    inputHp.reset();
    gainHp.reset();
    preClipLp.reset();
    outputLp.reset();
    trebleShelf.reset();
}

template <> void GoldHorse::update()
{
    const float g = gain / 10.0f;
    driveGain = dbToGain (8.0f + 34.0f * std::pow (g, 1.2f));
    clippedGain = 0.25f + 0.75f * g;
    cleanGain = 1.0f - 0.85f * g;
    designSection (trebleShelf, Biquad::HighShelf, sampleRate, 1800.0, 0.0, (double) ((treble - 5.0f) * 2.4f));
    outputGain = dbToGain ((output - 5.0f) * 4.0f) * kCal;
}

template <> void GoldHorse::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 20.0, rate);
    gainHp.design (OnePole::HighPass, 380.0, rate);
    preClipLp.design (OnePole::LowPass, 3200.0, rate);
    outputLp.design (OnePole::LowPass, 5200.0, rate);
    update();
    reset();
}

template <> float GoldHorse::process (float x)
{
    // The clipper sits on a small bias for even harmonics; its value at the
    // bias is removed again so that silence stays silent.
    const float a = inputHp.process (x);
    const float b = preClipLp.process (gainHp.process (a) * driveGain) + 0.02f;
    const float c = softClip (b, 0.32f, 2.2f) - 0.019979637f;
    const float m = clippedGain * c + 1.6f * cleanGain * a;
    return outputLp.process (runSection (trebleShelf, m)) * outputGain;
}

// The clipping pedals in runs (see inRuns): each loop below is one stretch of
// process() between its power functions, with the same operations.
template <> inline void GoldHorse::runBlock (float* samples, int n)
{
    inRuns (samples, n, [this] (float* s, int m) {
        float a[pedalRunLength], c[pedalRunLength];
        for (int i = 0; i < m; ++i)
        {
            a[i] = inputHp.process (s[i]);
            c[i] = preClipLp.process (gainHp.process (a[i]) * driveGain) + 0.02f;
        }
        for (int i = 0; i < m; ++i)
            c[i] = softClip (c[i], 0.32f, 2.2f) - 0.019979637f;
        for (int i = 0; i < m; ++i)
        {
            const float mixed = clippedGain * c[i] + 1.6f * cleanGain * a[i];
            s[i] = outputLp.process (runSection (trebleShelf, mixed)) * outputGain;
        }
    });
}

template class PedalOf<GoldHorseCircuit, Blocks::inRuns>;

} // namespace amp
