#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/Pedal.h"

#include <vector>

namespace amp
{

// A second-order section of the modulation pedals in direct form I: the
// coefficients of a designed Biquad, with the last two inputs and outputs as
// its state. Each sample waits on the one before for one product and one
// difference, where the transposed form's state waits on a product and three
// sums; the section's recurrence, not its arithmetic, is what bounds these
// pedals' blocks.
struct DirectSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    void design (int type, double sampleRate, double freq, double q, double gainDb);

    float process (float in) noexcept GRIVO_NONBLOCKING
    {
        const double x = in;
        const double y = ((b0 * x + b1 * x1 + b2 * x2) - a2 * y2) - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return (float) y;
    }

    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }
};

// Analogue-style echo: the bandwidth falls as the delay grows (a longer
// bucket-brigade clocks slower), the repeats saturate, the delay time glides
// when the knob moves and wobbles slightly. The line is sized in prepare for
// the longest delay at that rate.
class PinkEcho : public Pedal
{
public:
    float rate = 5.0f, echo = 4.0f, intensity = 3.0f;

    double sampleRate = 48000.0;
    double currentDelay = 0.0, targetDelay = 0.0; // samples

    // The wobble's sine is taken exactly at the start of every segment of
    // wobbleSegment samples and turned in between by the angle of each
    // sample's place in its segment, from a table of the turns: a function
    // of the place, not a recurrence, so a run takes its values side by side.
    static constexpr std::int32_t wobbleSegment = 256;
    double wobblePhase = 0.0, wobbleIncrement = 0.0; // the next segment's phase; radians per sample
    double segmentSin = 0.0, segmentCos = 1.0;
    std::int32_t wobbleOffset = 0; // the next sample's place in its segment
    std::vector<double> turnSin, turnCos; // sin and cos of k steps, k < wobbleSegment

    std::vector<float> buffer;
    std::int32_t mask = 0;
    std::int32_t writeIndex = 0;
    OnePole firstLp, secondLp, thirdLp, feedbackHp;
    float echoMix = 0.0f;
    float feedback = 0.0f;
    float glideStep = 0.0f;

    void prepare (double newSampleRate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;

private:
    // The line's sample one glided, wobbled delay before position `at`.
    float readEcho (std::int32_t at) noexcept;
    // The wobble's sine for the next sample.
    double nextWobble() noexcept;
    void startWobbleSegment() noexcept;
};

// Analogue-style octave divider: a tracking low-pass, a Schmitt trigger and
// two flip-flops that multiply the tracked signal by square waves at a half
// and a quarter of its frequency.
class BlueOctave : public Pedal
{
public:
    float oct2 = 0.0f, oct1 = 5.0f, direct = 5.0f;

    OnePole inputHp, outputHp;
    DirectSection firstTrackingLp, secondTrackingLp, octave1Lp, octave2Lp;
    float envelope = 0.0f;
    float envelopeRiseStep = 0.0f, envelopeFallStep = 0.0f;
    float flipFlop1 = 1.0f, flipFlop2 = 1.0f;
    float gate = 0.0f;
    float directGain = 1.0f, octave1Gain = 1.0f, octave2Gain = 0.0f;
    bool armed = false;

    static const float kSubCal;

    void prepare (double rate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;

private:
    // The envelope, the trigger, the flip-flops and the gate one sample on,
    // for the tracked signal t.
    inline void follow (float t) noexcept;
};

// Bucket-brigade chorus: one delayed copy swept by a triangle around 4 ms.
class AquaChorus : public Pedal
{
public:
    float rate = 4.0f, depth = 5.0f;

    double sampleRate = 48000.0;
    std::vector<float> buffer;
    std::int32_t length = 1;
    std::int32_t writeIndex = 0;
    double phase = 0.0; // runs on through reset and prepare
    double increment = 0.0;
    DirectSection outputLp;
    float baseDelayMs = 4.0f;
    float modulationMs = 0.0f;

    void prepare (double newSampleRate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;

private:
    // The delay at a point of the sweep's triangle (0 to 1).
    float delaySamples (double triangle) const noexcept;
};

// Flanger: a short delay swept exponentially around the manual setting, with
// saturating feedback for the resonance.
class PurpleFlange : public Pedal
{
public:
    float manual = 5.0f, depth = 5.0f, rate = 3.0f, res = 5.0f;

    double sampleRate = 48000.0;
    std::vector<float> buffer;
    std::int32_t length = 1;
    std::int32_t writeIndex = 0;
    double phase = 0.0; // runs on through reset and prepare
    double increment = 0.0;
    DirectSection outputLp;
    float centreDelayMs = 1.0f;
    float sweep = 0.5f; // the depth knob on 0..1
    float feedback = 0.0f;
    float feedbackState = 0.0f;
    std::int32_t runLength = 0; // samples a block runs in, set by prepare

    static constexpr float shortestFlangeMs = 0.2f;

    void prepare (double newSampleRate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;

private:
    // The swept delay at a point of the sweep's triangle (0 to 1).
    float sweptDelaySamples (double triangle) const noexcept;
};

// Four-stage phaser swept by a smoothed triangle, with a little feedback.
// The four first-order all-passes and the feedback run as one step of their
// five states: each new state is a short sum of products of the old ones and
// the input, so that a sample waits on one product and a sum of six instead
// of on five products and sums in a row around the feedback loop.
class OrangePhase : public Pedal
{
public:
    float speed = 3.0f;

    double sampleRate = 48000.0;
    double phase = 0.0; // runs on through reset and prepare
    double increment = 0.0;
    float stages[4] {};
    float coefficient = 0.0f; // of each all-pass stage
    float feedbackState = 0.0f;
    struct Step
    {
        // Weights of the input, the feedback and the old stage states in
        // each new state (the four stages, then the feedback).
        float x[5], fb[5], s[4][5];
    } step {};
    std::int32_t counter = 0;

    void prepare (double newSampleRate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;

private:
    bool advanceSweep (float& tri) noexcept;
    void setStep (float a) noexcept;
    float phased (float x) noexcept; // the stages and the mix
};

// Photocell vibe: a lamp driven by a sine lights four photoresistors that
// tune four unequal all-pass stages; the lamp's slow rise and fall give the
// lopsided throb. Below mode 5 it mixes like a chorus, above it is vibrato.
class SwirlVibe : public Pedal
{
public:
    float speed = 4.0f, intensity = 6.0f, volume = 5.0f, mode = 0.0f;

    double sampleRate = 48000.0;
    double phase = 0.0; // runs on through reset and prepare
    double increment = 0.0;
    SinePhasor lfo;
    float stages[4] {};
    float coefficients[4] {};
    float lamp = 0.0f;
    float lampRiseStep = 0.0f, lampFallStep = 0.0f;
    float depthAmount = 0.7f;
    float volumeGain = 1.5f;
    bool vibrato = false;
    std::int32_t counter = 0;

    void prepare (double newSampleRate) override;
    void reset() override;
    void update() override;
    float process (float x) GRIVO_NONBLOCKING override;
    void processBlock (float* samples, int n) GRIVO_NONBLOCKING override;
    inline void runBlock (float* samples, int n) GRIVO_NONBLOCKING;

private:
    // The LFO and the lamp one sample on; true on the samples (every eighth)
    // that retune the stages to the lamp.
    bool advanceLamp() noexcept;
};

} // namespace amp
