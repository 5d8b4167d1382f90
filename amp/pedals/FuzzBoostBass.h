#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/Pedal.h"

namespace amp
{

// Fuzz whose bias shifts with the signal level: a slow envelope of the
// driven signal moves the operating point, so loud notes sputter and the
// decay cleans up, as a starved germanium pair does.
class RoundFuzz : public Pedal
{
public:
    float fuzz = 6.0f, volume = 5.0f;

    OnePole inputHp, preGainLp, outputHp;
    Biquad outputLp;
    float fuzzGain = 1.0f, volumeGain = 1.0f;
    float biasEnvelope = 0.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
};

// Sustainer: two cascaded clipping stages, then a tone control that blends a
// low-pass and a high-pass of the clipped signal (the mid scoop at noon).
class BigPi : public Pedal
{
public:
    float volume = 5.0f, tone = 5.0f, sustain = 6.0f;

    double sampleRate = 48000.0;
    OnePole inputHp, firstClipHp, interstageLp, secondClipHp, postClipLp, toneLp, toneHp;
    float sustainGain = 1.0f, toneMix = 0.5f, volumeGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;
};

// Clean boost with a fixed low and presence lift, a gentle asymmetric
// clipper for its top end, and a bright switch shared by every slot.
class SilverBoost : public Pedal
{
public:
    float boost = 3.0f;
    std::int32_t bright = 0; // 0 off, otherwise on

    double sampleRate = 48000.0;
    OnePole inputHp;
    Biquad lowShelf, presencePeak, brightShelf, outputLp;
    float boostGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
};

// Bass preamp that blends a driven, equalised path with the clean signal.
class SteelBass : public Pedal
{
public:
    float level = 5.0f, blend = 10.0f, treble = 5.0f, bass = 5.0f, drive = 4.0f, presence = 5.0f;

    double sampleRate = 48000.0;
    OnePole inputHp;
    Biquad bassShelf, trebleShelf, presencePeak, firstOutputLp, secondOutputLp;
    float driveGain = 1.0f, blendMix = 1.0f, levelGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
};

// Bass preamp whose four-band equaliser follows the blend of the clean and
// the driven path; grunt sets how much low end the drive path receives.
class Dark7 : public Pedal
{
public:
    float level = 5.0f, blend = 5.0f, drive = 5.0f, bass = 5.0f, lomid = 5.0f, himid = 5.0f, treble = 5.0f,
          grunt = 5.0f;

    double sampleRate = 48000.0;
    OnePole inputHp, gruntHp;
    Biquad driveLp, bassShelf, loMidPeak, hiMidPeak, trebleShelf;
    float driveGain = 1.0f, blendMix = 0.5f, levelGain = 1.0f;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
};

} // namespace amp
