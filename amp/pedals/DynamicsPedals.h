#pragma once

#include "common/Nonblocking.h"

#include "amp/DbGain.h"
#include "amp/pedals/Pedal.h"

namespace amp
{

// Feed-forward compressor with a fixed 8:1 ratio behind a 6 dB soft knee;
// sensitivity lowers the threshold and raises the make-up gain with it.
class SqueezeComp : public Pedal
{
public:
    float sens = 5.0f, output = 5.0f;

    double sampleRate = 48000.0;
    float attackCoef = 0.0f, releaseCoef = 0.0f;
    float envelope = 0.0f;
    DbGain reductionGain; // the gain of the reduction, which follows the envelope
    float thresholdDb = -30.0f;
    float makeupGain = 1.0f;
    float outputGain = 1.0f;
    Biquad outputLp;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;
    inline float follow (float x) noexcept GRIVO_NONBLOCKING;
    inline float overThreshold (float env) const noexcept GRIVO_NONBLOCKING;
    inline float reduce (float x, float over) noexcept GRIVO_NONBLOCKING;
};

// Studio-style peak compressor: instant-attack detector, ratio presets with
// their own knee and make-up, a release that slows after long, heavy
// compression, and second-harmonic colour that grows with the reduction.
// The "ALL" setting (ratio 4) reduces harder, attacks slower and colours more.
class FetComp : public Pedal
{
public:
    float input = 5.0f, output = 5.0f, attack = 5.0f, release = 5.0f;
    std::int32_t ratio = 0; // 0 to 4: "4", "8", "12", "20", "ALL"

    double sampleRate = 48000.0;
    OnePole inputHp, outputHp;
    float detector = 0.0f;
    float reductionDb = 0.0f; // smoothed gain reduction, read by the meter
    DbGain reductionGain;     // its linear gain, followed per sample
    float releaseMemory = 0.0f;
    float attackCoef = 0.0f, fastReleaseCoef = 0.0f, slowReleaseCoef = 0.0f, detectorReleaseCoef = 0.0f,
          meterCoef = 0.0f;
    float outputPower = 0.0f; // mean square of the output over about 50 ms, read by the meter
    float slope = 0.75f;
    float kneeDb = 10.0f;
    float reductionScale = 1.0f;
    float colour = 0.035f;
    float inputGain = 1.0f, outputGain = 1.0f;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
};

// Noise suppressor: a downward expander with instant detection that opens
// in under a millisecond and closes at the decay knob's pace.
class WhiteHush : public Pedal
{
public:
    float threshold = 4.0f, decay = 5.0f;

    double sampleRate = 48000.0;
    float envelope = 0.0f;
    float gain = 1.0f;
    float linearThreshold = 0.001f;
    float envelopeReleaseStep = 0.0f, openingStep = 0.0f, closingStep = 0.0f;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
};

// Seven-band graphic equaliser at octave spacing; a band at 0 dB costs
// nothing, and only bands whose knob moved are redesigned.
class WhiteSeven : public Pedal
{
public:
    float b100 = 5.0f, b200 = 5.0f, b400 = 5.0f, b800 = 5.0f, b1k6 = 5.0f, b3k2 = 5.0f, b6k4 = 5.0f, level = 5.0f;

    static constexpr int numBands = 7;
    double sampleRate = 48000.0;
    Biquad bands[numBands];
    bool bandActive[numBands] {};
    float lastDesigned[numBands] {};
    float levelGain = 1.0f;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
};

// Wah: a resonant state-variable band-pass swept from heel (420 Hz) to toe
// (2.2 kHz) by the pedal knob, optionally pushed up by the playing dynamics.
class BlackWah : public Pedal
{
public:
    float pedal = 5.0f, autoAmount = 0.0f;

    double sampleRate = 48000.0;
    OnePole inputHp, outputLp;
    float ic1 = 0.0f, ic2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float bandPassGain = 1.0f;
    float position = 0.5f;
    double designedPosition = -1.0; // the position the coefficients are for
    float targetPosition = 0.5f;
    float autoDepth = 0.0f; // the auto knob on 0..1
    float envelope = 0.0f;
    float envelopeAttackStep = 0.0f, envelopeReleaseStep = 0.0f, positionStep = 0.0f;
    std::int32_t counter = 0;

    static const float kCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;

    void setPosition (double p) noexcept; // filter coefficients for a pedal position

private:
    float filtered (float x) noexcept;
};

// Envelope filter: the playing level sweeps a resonant state-variable filter
// up (or, with drive below 5, down) between two corners set by the range.
class ChromeFilter : public Pedal
{
public:
    float mode = 5.0f, peak = 6.0f, gain = 5.0f, range = 0.0f, drive = 10.0f;

    double sampleRate = 48000.0;
    float ic1 = 0.0f, ic2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;
    float q = 1.0f;
    float envelope = 0.0f;
    float envelopeAttackStep = 0.0f, envelopeReleaseStep = 0.0f;
    float sensitivity = 4.0f;
    float topHz = 1500.0f, bottomHz = 150.0f;
    double sweepOctaves = 3.321928094887362; // log2 (topHz / bottomHz)
    std::int32_t response = 1; // 0 low-pass, 1 band-pass, 2 high-pass
    std::int32_t counter = 0;
    bool downSweep = false;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;

    void setControl (float e) noexcept; // filter coefficients for an envelope value 0..1

private:
    struct Design
    {
        float a1, a2, a3, k;
    };
    Design designFor (float e) const noexcept;
    void apply (const Design& d) noexcept;
    bool followEnvelope (float x) noexcept; // true on the samples (every eighth) that retune
    float control() const noexcept;         // the envelope held to 0..1
    float respond (float x) noexcept;       // the filter and the chosen response
};

} // namespace amp
