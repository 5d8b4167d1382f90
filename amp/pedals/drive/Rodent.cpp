#include "amp/pedals/drive/Rodent.h"
#include "amp/pedals/PedalBlocks.h"

namespace amp
{

// Output calibration: each pedal at its default knobs sits near unity loudness
// on a guitar-level signal.
const float RodentCircuit::kCal = dbToGain (-6.0f);

template <> void Rodent::reset()
{
    inputHp.reset();
    leg560Hp.reset();
    leg47Hp.reset();
    bandwidthLp.reset();
    postClipHp.reset();
    filterLp.reset();
}

template <> void Rodent::update()
{
    const float d = distortion / 10.0f;
    const float r = 100000.0f * (d * d);
    leg560Gain = r / 560.0f;
    leg47Gain = r / 47.0f;
    // The op-amp's gain-bandwidth product: the more gain, the lower the top.
    const float bandwidth = std::fmin (20000.0f, std::fmax (3000.0f, 0.6f * 1000000.0f / (1.0f + r / 47.0f)));
    bandwidthLp.design (OnePole::LowPass, bandwidth, sampleRate);
    filterLp.design (OnePole::LowPass, 32000.0 * std::pow (0.01484375, (double) filter / 10.0), sampleRate);
    levelGain = levelTaper (volume, kCal);
}

template <> void Rodent::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 30.0, rate);
    leg560Hp.design (OnePole::HighPass, 60.0, rate);
    leg47Hp.design (OnePole::HighPass, 1500.0, rate);
    postClipHp.design (OnePole::HighPass, 20.0, rate);
    update();
    reset();
}

template <> float Rodent::process (float x)
{
    const float h = inputHp.process (x);
    const float s = h + 0.25f * (leg560Hp.process (h) * leg560Gain) + 0.75f * (leg47Hp.process (h) * leg47Gain);
    const float c = bandwidthLp.process (s);
    const float r = softClip (c, 4.5f, 4.0f);
    const float p = postClipHp.process (r);
    const float d = softClip (p, 0.55f, 5.0f);
    return filterLp.process (d) * levelGain;
}

// The clipping pedals in runs (see inRuns): each loop below is one stretch of
// process() between its power functions, with the same operations.
template <> inline void Rodent::runBlock (float* samples, int n)
{
    inRuns (samples, n, [this] (float* s, int m) {
        float p[pedalRunLength];
        for (int i = 0; i < m; ++i)
        {
            const float h = inputHp.process (s[i]);
            const float sum = h + 0.25f * (leg560Hp.process (h) * leg560Gain) + 0.75f * (leg47Hp.process (h) * leg47Gain);
            p[i] = bandwidthLp.process (sum);
        }
        for (int i = 0; i < m; ++i)
            p[i] = softClip (p[i], 4.5f, 4.0f);
        for (int i = 0; i < m; ++i)
            p[i] = postClipHp.process (p[i]);
        for (int i = 0; i < m; ++i)
            p[i] = softClip (p[i], 0.55f, 5.0f);
        for (int i = 0; i < m; ++i)
            s[i] = filterLp.process (p[i]) * levelGain;
    });
}

template class PedalOf<RodentCircuit, Blocks::inRuns>;

} // namespace amp
