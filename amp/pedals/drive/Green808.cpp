#include "amp/pedals/drive/Green808.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/drive/FeedbackClipper.h"

namespace amp
{

// Output calibration: each pedal at its default knobs sits near unity loudness
// on a guitar-level signal.
const float Green808::kCal = dbToGain (-12.75f);

void Green808::prepare (double rate)
{
    prepareFeedbackClipper (*this, green808Voice, rate);
    update();
    reset();
}

void Green808::reset() { resetFeedbackClipper (*this); }
void Green808::update() { updateFeedbackClipper (*this, green808Voice); }

float Green808::process (float x)
{
    const float a = inputHp.process (x);
    const float b = clipHp.process (a) * driveGain;
    const float c = feedbackLp.process (b);
    const float d = softClip (c, 0.55f, 2.5f) + a;
    const float e = runSection (toneShelf, d);
    return outputLp.process (e) * levelGain;
}

inline void Green808::runBlock (float* samples, int n)
{
    feedbackClipperInRuns (*this, samples, n, [] (float c) { return softClip (c, 0.55f, 2.5f); });
}

template class PedalOf<Green808, Blocks::inRuns>;

} // namespace amp
