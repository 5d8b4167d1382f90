#include "amp/pedals/drive/YellowOne.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/drive/FeedbackClipper.h"

namespace amp
{

// Output calibration: each pedal at its default knobs sits near unity loudness
// on a guitar-level signal.
const float YellowOne::kCal = dbToGain (-12.0f);

namespace
{
    // Yellow One's asymmetric curve: positive peaks clip at 0.5, negative
    // ones at 0.85 (the knee's inverse chosen alike, so that no sample divides).
    inline float yellowOneClip (float c) noexcept
    {
        return softClipScaled (c, negativeOr (c, 0.85f, 0.5f), negativeOr (c, 1.0f / 0.85f, 2.0f), 2.5f);
    }
}

void YellowOne::prepare (double rate)
{
    prepareFeedbackClipper (*this, yellowOneVoice, rate);
    update();
    reset();
}

void YellowOne::reset() { resetFeedbackClipper (*this); }
void YellowOne::update() { updateFeedbackClipper (*this, yellowOneVoice); }

float YellowOne::process (float x)
{
    const float a = inputHp.process (x);
    const float b = clipHp.process (a) * driveGain;
    const float c = feedbackLp.process (b);
    const float clipped = yellowOneClip (c);
    const float e = runSection (toneShelf, clipped + a);
    return outputLp.process (e) * levelGain;
}

inline void YellowOne::runBlock (float* samples, int n)
{
    feedbackClipperInRuns (*this, samples, n, [] (float c) { return yellowOneClip (c); });
}

template class PedalOf<YellowOne, Blocks::inRuns>;

} // namespace amp
