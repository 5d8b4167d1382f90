#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/Pedal.h"

namespace amp
{

// Op-amp overdrive with its clipping diodes in the feedback loop: the drive
// knob sets the feedback resistance, which raises the gain and lowers the
// feedback capacitor's corner together. The clean input is added back after
// the clipper, which keeps the mids forward and the low end tight.
class Green808 : public Pedal
{
public:
    float drive = 5.0f, tone = 5.0f, level = 5.0f;

    double sampleRate = 48000.0;
    OnePole inputHp, clipHp, feedbackLp, outputLp;
    Biquad toneShelf;
    float driveGain = 1.0f;
    float levelGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;
};

// The same feedback clipper with a wider drive range, a brighter tone control
// and asymmetric clipping (positive peaks clip at about half the negative).
class YellowOne : public Pedal
{
public:
    float level = 5.0f, tone = 5.0f, drive = 5.0f;

    double sampleRate = 48000.0;
    OnePole inputHp, clipHp, feedbackLp, outputLp;
    Biquad toneShelf;
    float driveGain = 1.0f;
    float levelGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;
};

// Hard-clipping distortion: a pre-emphasised, high-gain stage into a hard
// knee, then a tone control that blends a low-pass and a high-pass of the
// clipped signal.
class OrangeOne : public Pedal
{
public:
    float level = 5.0f, tone = 5.0f, dist = 5.0f;

    double sampleRate = 48000.0;
    OnePole inputHp, gainHp, toneLp, toneHp;
    Biquad preEmphasis, outputLp;
    float driveGain = 1.0f, toneMix = 0.5f, levelGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;
};

// Transparent overdrive: a clipped path and a clean path, blended by the gain
// knob, then a treble shelf and a wide output control.
class GoldHorse : public Pedal
{
public:
    float gain = 4.0f, treble = 5.0f, output = 5.0f;

    double sampleRate = 48000.0;
    OnePole inputHp, gainHp, preClipLp, outputLp;
    Biquad trebleShelf;
    float driveGain = 1.0f, clippedGain = 1.0f, cleanGain = 1.0f, outputGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;
};

// Two cascaded soft (tanh) stages, the first slightly biased for even
// harmonics, then a tone shelf and a gentle top roll-off.
class BlueDrive : public Pedal
{
public:
    float level = 5.0f, tone = 5.0f, gain = 5.0f;

    double sampleRate = 48000.0;
    OnePole inputHp, interstageHp;
    Biquad outputLp, toneShelf;
    float firstGain = 1.0f, secondGain = 1.0f, levelGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
};

// Op-amp distortion: a gain stage with two RC legs to ground (560 and 47 ohm)
// whose gain-bandwidth product limits the highs as the gain rises, clipping at
// the rails and at a diode pair, then a variable low-pass filter.
class Rodent : public Pedal
{
public:
    float distortion = 5.0f, filter = 4.0f, volume = 5.0f;

    double sampleRate = 48000.0;
    OnePole inputHp, leg560Hp, leg47Hp, bandwidthLp, postClipHp, filterLp;
    float leg560Gain = 0.0f, leg47Gain = 0.0f, levelGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;
};

// High-gain distortion with a mid-pushed pre-emphasis, a hard clipper and a
// post-clip equaliser whose high knob moves a mid peak and a treble shelf.
class HeavyTwo : public Pedal
{
public:
    float level = 5.0f, low = 5.0f, high = 5.0f, dist = 6.0f;

    double sampleRate = 48000.0;
    OnePole inputHp;
    Biquad preEmphasis, outputLp, lowPeak, highPeak, highShelf;
    float driveGain = 1.0f, levelGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
};

} // namespace amp
