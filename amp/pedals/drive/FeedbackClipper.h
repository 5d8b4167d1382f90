#pragma once

// What the two op-amp overdrives with their clipper in the feedback loop
// share: the voice that sets their stages, and the stages themselves.

#include "amp/pedals/Pedal.h"

namespace amp
{

// The feedback clipper shared by the two op-amp overdrives. The feedback
// resistance R sets the gain against the 4.7 kohm leg and, with the 51 pF
// feedback capacitor, the corner above which the gain falls back to unity.
struct FeedbackClipperVoice
{
    double inputCorner, rBase, rRange, shelfHz, shelfScale, shelfOffset, outputCorner;
};

constexpr FeedbackClipperVoice green808Voice { 20.0, 51000.0, 500000.0, 1200.0, 2.0, -14.0, 6000.0 };
constexpr FeedbackClipperVoice yellowOneVoice { 30.0, 10000.0, 1000000.0, 1400.0, 2.2, -12.0, 7000.0 };

template <typename P>
void prepareFeedbackClipper (P& p, const FeedbackClipperVoice& v, double rate)
{
    p.sampleRate = rate;
    p.inputHp.design (OnePole::HighPass, v.inputCorner, rate);
    p.clipHp.design (OnePole::HighPass, 720.0, rate);
    p.outputLp.design (OnePole::LowPass, v.outputCorner, rate);
}

template <typename P>
void updateFeedbackClipper (P& p, const FeedbackClipperVoice& v)
{
    const float d = p.drive / 10.0f;
    const double r = v.rBase + v.rRange * (double) (d * d);
    p.driveGain = (float) (r / 4700.0);
    p.feedbackLp.design (OnePole::LowPass, 1.0 / (2.0 * M_PI * r * 5.1e-11), p.sampleRate);
    designSection (p.toneShelf, Biquad::HighShelf, p.sampleRate, v.shelfHz, 0.0,
                   (double) ((float) v.shelfScale * p.tone + (float) v.shelfOffset));
    p.levelGain = levelTaper (p.level, P::kCal);
}

template <typename P>
void resetFeedbackClipper (P& p)
{
    p.inputHp.reset();
    p.clipHp.reset();
    p.feedbackLp.reset();
    p.outputLp.reset();
    p.toneShelf.reset();
}

// The clipping pedals in runs (see inRuns): each loop below is one stretch of
// process() between its power functions, with the same operations.
// The two pedals with a clipper in the op-amp's feedback path share their
// stages and differ only in the clipper's curve.
template <typename FeedbackPedal, typename Clip>
void feedbackClipperInRuns (FeedbackPedal& p, float* samples, int n, Clip clip)
{
    inRuns (samples, n, [&p, clip] (float* s, int m) {
        float a[pedalRunLength], c[pedalRunLength];
        for (int i = 0; i < m; ++i)
        {
            a[i] = p.inputHp.process (s[i]);
            c[i] = p.feedbackLp.process (p.clipHp.process (a[i]) * p.driveGain);
        }
        for (int i = 0; i < m; ++i)
            c[i] = clip (c[i]);
        for (int i = 0; i < m; ++i)
            s[i] = p.outputLp.process (runSection (p.toneShelf, c[i] + a[i])) * p.levelGain;
    });
}

} // namespace amp
