/*
 * Runs a guitar sample through two soft clippers in series, each with high-pass filtering ahead of
 * it, then mixes a low-passed and a high-passed copy of the result. prepare stores the rate,
 * designs the filters, then calls update for the gains and reset to clear the filter states. The
 * knobs reach the audio through the three values update derives.
 */
#include "amp/pedals/drive/BigPi.h"
#include "amp/pedals/PedalBlocks.h"

#include <algorithm>

namespace amp
{

const float BigPiCircuit::kCal = dbToGain (-8.7f);

template <> void BigPi::reset()
{
    for (auto* s : { &inputHp, &firstClipHp, &interstageLp, &secondClipHp, &postClipLp, &toneLp, &toneHp })
        s->reset();
}

template <> void BigPi::update()
{
    const float s = sustain / 10.0f;
    // The boost in dB: sustain 6 gives 8 + 12.96 + 3.6 = 24.56, sustain 10 gives 50.
    sustainGain = dbToGain (8.0f + 36.0f * (s * s) + 0.6f * sustain);
    toneMix = tone / 10.0f;
    // Volume 5 is 0 dB before kCal; 0 and 10 are 20 dB down and up, so zero still passes sound.
    volumeGain = dbToGain ((volume - 5.0f) * 4.0f) * kCal;
}

template <> void BigPi::prepare (double rate)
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

template <> float BigPi::process (float x)
{
    const float b = firstClipHp.process (inputHp.process (x) * sustainGain);
    const float c = softClip (b, 0.5f, 2.5f);
    // The second stage sits on a small bias; its clipped value is removed so
    // that silence stays silent.
    const float d = secondClipHp.process (interstageLp.process (c) * 18.0f) + 0.04f;
    const float e = softClip (d, 0.55f, 3.0f) - 0.039994869f;
    const float f = postClipLp.process (e);
    // At tone 5 the low-pass weighs 0.625 and the high-pass 0.5.
    return (1.25f * (1.0f - toneMix) * toneLp.process (f) + toneMix * toneHp.process (f)) * volumeGain;
}

// In runs (see inRuns): each loop is one stretch of process() between its
// power functions, with the same operations.
template <> inline void BigPi::runBlock (float* samples, int n)
{
    // Splitting the loops keeps the result of process() because each filter is run in a single
    // loop, in sample order.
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

template class PedalOf<BigPiCircuit, Blocks::inRuns>;

} // namespace amp
