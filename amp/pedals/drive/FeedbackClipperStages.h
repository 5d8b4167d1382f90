/*
 * Implements an overdrive that clips a boosted, filtered copy of the input and adds the input
 * itself back. update turns the drive knob into a resistance, from which both the gain and the
 * low-pass corner follow. prepare sets the rate first, since update designs two filters from it.
 */
#pragma once

// The stages of the feedback clippers (see FeedbackClipper.h), for the two
// pedals' own sources.
#include "amp/pedals/drive/FeedbackClipper.h"

namespace amp
{

template <typename Self>
void FeedbackClipper<Self>::prepare (double rate)
{
    const FeedbackClipperVoice& v = Self::voice;
    this->sampleRate = rate;
    inputHp.design (OnePole::HighPass, v.inputCorner, rate);
    clipHp.design (OnePole::HighPass, 720.0, rate);
    outputLp.design (OnePole::LowPass, v.outputCorner, rate);
    update();
    reset();
}

template <typename Self>
void FeedbackClipper<Self>::reset()
{
    inputHp.reset();
    clipHp.reset();
    feedbackLp.reset();
    outputLp.reset();
    toneShelf.reset();
}

template <typename Self>
void FeedbackClipper<Self>::update()
{
    const FeedbackClipperVoice& v = Self::voice;
    const double rate = this->sampleRate;
    const float d = drive / 10.0f;
    // With rBase 51000 and rRange 500000, drive 5 gives 176000 ohms: a gain of about 37.4 and a
    // corner near 17.7 kHz. Drive 10 gives 551000, about 117 and 5.7 kHz.
    const double r = v.rBase + v.rRange * (double) (d * d);
    driveGain = (float) (r / 4700.0);
    feedbackLp.design (OnePole::LowPass, 1.0 / (2.0 * M_PI * r * 5.1e-11), rate);
    designSection (toneShelf, Biquad::HighShelf, rate, v.shelfHz, 0.0, (double) ((float) v.shelfScale * tone + (float) v.shelfOffset));
    levelGain = levelTaper (level, Self::kCal);
}

template <typename Self>
float FeedbackClipper<Self>::process (float x)
{
    const float a = inputHp.process (x);
    const float b = clipHp.process (a) * driveGain;
    const float c = feedbackLp.process (b);
    // The clean path is taken after the input high-pass, so both paths share that filter and drive
    // leaves the clean part's level alone.
    const float e = runSection (toneShelf, Self::clip (c) + a);
    return outputLp.process (e) * levelGain;
}

// In runs (see inRuns): each loop is one stretch of process() between its
// power functions, with the same operations.
template <typename Self>
inline void FeedbackClipper<Self>::runBlock (float* samples, int n)
{
    inRuns (samples, n, [this] (float* s, int m) {
        // The clean samples need their own array, as the clipped ones are overwritten before the
        // sum.
        float a[pedalRunLength], c[pedalRunLength];
        for (int i = 0; i < m; ++i)
        {
            a[i] = inputHp.process (s[i]);
            c[i] = feedbackLp.process (clipHp.process (a[i]) * driveGain);
        }
        for (int i = 0; i < m; ++i)
            c[i] = Self::clip (c[i]);
        for (int i = 0; i < m; ++i)
            s[i] = outputLp.process (runSection (toneShelf, c[i] + a[i])) * levelGain;
    });
}

} // namespace amp
