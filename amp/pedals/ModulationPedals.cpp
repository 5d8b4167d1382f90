#include "amp/pedals/ModulationPedals.h"

#include <algorithm>
#include <iterator>

namespace amp
{

const float BlueOctave::kSubCal = dbToGain (6.0f);

void DirectSection::design (int type, double sampleRate, double freq, double q, double gainDb)
{
    Biquad designed;
    designSection (designed, type, sampleRate, freq, q, gainDb);
    b0 = designed.b0;
    b1 = designed.b1;
    b2 = designed.b2;
    a1 = designed.a1;
    a2 = designed.a2;
}

namespace
{
    int powerOfTwoAbove (int n)
    {
        int length = 1;
        while (length <= n)
            length <<= 1;
        return length;
    }

    // The phase one step on, in [0, 1).
    double advancePhase (double& phase, double increment) noexcept
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
        return phase;
    }

    // Triangle LFO 0..1..0 over one period of the phase.
    double triangleOf (double phase) noexcept { return phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase; }

    double advanceTriangle (double& phase, double increment) noexcept
    {
        return triangleOf (advancePhase (phase, increment));
    }

    // The sample d samples back from `after`, the position after the newest
    // sample (linear interpolation), with d (positive) kept inside the line.
    float readBack (const std::vector<float>& buffer, std::int32_t after, float delaySamples) noexcept
    {
        const int length = (int) buffer.size();
        const int mask = length - 1;
        const float d = fastmath::greaterInLoop (fastmath::lesserInLoop (delaySamples, (float) (length - 3)), 1.0f);
        const int i = (int) d;
        const float f = d - (float) i;
        const float a = buffer[(size_t) ((after - i) & mask)];
        const float b = buffer[(size_t) ((after - i - 1) & mask)];
        return a + f * (b - a);
    }

    float writeAndRead (std::vector<float>& buffer, std::int32_t& writeIndex, float x, float delaySamples) noexcept
    {
        const int mask = (int) buffer.size() - 1;
        buffer[(size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
        return readBack (buffer, writeIndex, delaySamples);
    }

    float allPassCoefficient (double freq, double rate) noexcept
    {
        return (float) fastmath::allPassOfAngle (M_PI * freq / rate);
    }

    float allPass (float u, float& state, float a) noexcept
    {
        const float y = a * u + state;
        state = u - a * y;
        return y;
    }

    // Room for at least 20 ms of modulated delay.
    void sizeModulationLine (std::vector<float>& buffer, std::int32_t& length, double rate)
    {
        length = powerOfTwoAbove ((int) (rate * 20.0 / 1000.0) + 3);
        buffer.assign ((size_t) length, 0.0f);
    }
}

//==============================================================================
void PinkEcho::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    buffer.assign ((size_t) powerOfTwoAbove ((int) (0.34 * sampleRate) + 7), 0.0f);
    mask = (std::int32_t) buffer.size() - 1;
    feedbackHp.design (OnePole::HighPass, 60.0, sampleRate);
    wobbleIncrement = 2.0 * M_PI * 0.55 / sampleRate;
    turnSin.resize ((size_t) wobbleSegment);
    turnCos.resize ((size_t) wobbleSegment);
    for (std::int32_t k = 0; k < wobbleSegment; ++k)
    {
        turnSin[(size_t) k] = std::sin ((double) k * wobbleIncrement);
        turnCos[(size_t) k] = std::cos ((double) k * wobbleIncrement);
    }
    update();
    reset();
}

void PinkEcho::reset()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    wobblePhase = wobbleIncrement; // the first sample is one step on
    wobbleOffset = 0;
    firstLp.reset();
    secondLp.reset();
    thirdLp.reset();
    feedbackHp.reset();
    currentDelay = targetDelay;
}

void PinkEcho::update()
{
    const double delayMs = 20.0 + 280.0 * std::pow ((double) rate / 10.0, 1.3);
    targetDelay = delayMs * 0.001 * sampleRate;
    const double bandwidth = std::clamp (5200.0 * std::pow (20.0 / delayMs, 0.32), 1800.0, 5200.0);
    firstLp.design (OnePole::LowPass, bandwidth, sampleRate);
    secondLp.design (OnePole::LowPass, 1.3 * bandwidth, sampleRate);
    thirdLp.design (OnePole::LowPass, 1.1 * bandwidth, sampleRate);
    echoMix = 1.1f * std::pow (echo / 10.0f, 1.4f);
    feedback = 1.08f * std::pow (intensity / 10.0f, 0.8f);
    glideStep = smoothingStep (0.120, sampleRate);
}

void PinkEcho::startWobbleSegment() noexcept
{
    segmentSin = std::sin (wobblePhase);
    segmentCos = std::cos (wobblePhase);
    wobblePhase += (double) wobbleSegment * wobbleIncrement;
    if (wobblePhase > 2.0 * M_PI)
        wobblePhase -= 2.0 * M_PI;
}

double PinkEcho::nextWobble() noexcept
{
    if (wobbleOffset == 0)
        startWobbleSegment();
    const auto k = (size_t) wobbleOffset;
    wobbleOffset = (wobbleOffset + 1) & (wobbleSegment - 1);
    return segmentSin * turnCos[k] + segmentCos * turnSin[k];
}

namespace
{
    // Where the echo reads: the position `wobbled` samples before `at`, as
    // the line's sample before it and the fraction of the way towards the
    // one after. The position is taken a line's length on (`length`, a power
    // of two above the delay), where it is positive, so that its floor is
    // its truncation: no library call of std::floor, which a baseline x86
    // build makes, and no branch.
    inline std::int32_t echoTap (std::int32_t at, std::int32_t length, double wobbled, float& fraction) noexcept
    {
        const double p = (double) (at + length) - wobbled;
        const auto base = (std::int32_t) p;
        fraction = (float) (p - (double) base);
        return base;
    }

    inline double wobbledDelay (double glided, double wobble) noexcept { return glided * (1.0 + 0.0025 * wobble); }

    inline float readTap (const float* line, std::int32_t mask, std::int32_t index, float fraction) noexcept
    {
        const float a = line[index & mask];
        const float b = line[(index + 1) & mask];
        return a + fraction * (b - a);
    }
}

float PinkEcho::readEcho (std::int32_t at) noexcept
{
    currentDelay += (targetDelay - currentDelay) * (double) glideStep;
    const double d = std::clamp (wobbledDelay (currentDelay, nextWobble()), 2.0, (double) mask - 2.0);
    float fraction;
    const std::int32_t index = echoTap (at, mask + 1, d, fraction);
    return readTap (buffer.data(), mask, index, fraction);
}

float PinkEcho::process (float x)
{
    if (buffer.empty())
        return x;

    const float y2 = secondLp.process (firstLp.process (readEcho (writeIndex)));
    buffer[(size_t) writeIndex] = feedbackHp.process (fastmath::tanh (0.9f * (x + feedback * y2)) / 0.9f);
    writeIndex = (writeIndex + 1) & mask;
    return x + echoMix * thirdLp.process (y2);
}

// In runs (see inRuns) while the shortest delay the run can reach is longer
// than the run: no sample of the run then reads what the run writes, so the
// glide, the wobble, the read positions, the reads, the filters, the
// saturation and the writes each go over the whole run in turn, with the
// same operations as one sample at a time. The positions and the saturation
// then go through several samples at once, and the filters' short
// recurrences overlap instead of each waiting on the whole path of the
// sample before. A glide that has come to rest (its step no longer moves the
// delay) is the same delay for every sample of the run.
inline void PinkEcho::runBlock (float* samples, int n)
{
    if (buffer.empty())
        return;
    inRuns (samples, n, [this] (float* s, int m) {
        // The wobble moves the delay by 0.25 % at the most, and the glide
        // stays between where it starts and its target: the run reads
        // nothing it writes, and the line's bounds never hold the delay.
        if (std::min (currentDelay, targetDelay) * 0.99 < (double) (m + 2)
            || std::max (currentDelay, targetDelay) * 1.01 > (double) mask - 2.0)
            return processEach (*this, s, m);

        double glided[pedalRunLength], wobble[pedalRunLength];
        if (currentDelay + (targetDelay - currentDelay) * (double) glideStep == currentDelay)
            std::fill (glided, glided + m, currentDelay);
        else
            for (int i = 0; i < m; ++i)
            {
                currentDelay += (targetDelay - currentDelay) * (double) glideStep;
                glided[i] = currentDelay;
            }
        for (int i = 0; i < m;)
        {
            if (wobbleOffset == 0)
                startWobbleSegment();
            const int k = wobbleOffset, count = std::min (m - i, wobbleSegment - k);
            const double* const turnedSin = turnSin.data() + k;
            const double* const turnedCos = turnCos.data() + k;
            for (int j = 0; j < count; ++j)
                wobble[i + j] = segmentSin * turnedCos[j] + segmentCos * turnedSin[j];
            wobbleOffset = (k + count) & (wobbleSegment - 1);
            i += count;
        }

        std::int32_t index[pedalRunLength];
        float fraction[pedalRunLength];
        for (int i = 0; i < m; ++i)
            index[i] = echoTap ((writeIndex + i) & mask, mask + 1, wobbledDelay (glided[i], wobble[i]), fraction[i]);
        float echoes[pedalRunLength], saturated[pedalRunLength];
        for (int i = 0; i < m; ++i)
            echoes[i] = readTap (buffer.data(), mask, index[i], fraction[i]);
        for (int i = 0; i < m; ++i)
        {
            echoes[i] = secondLp.process (firstLp.process (echoes[i]));
            saturated[i] = 0.9f * (s[i] + feedback * echoes[i]);
        }
        for (int i = 0; i < m; ++i)
            saturated[i] = fastmath::tanhInLoop (saturated[i]) / 0.9f;
        for (int i = 0; i < m; ++i)
        {
            buffer[(size_t) writeIndex] = feedbackHp.process (saturated[i]);
            writeIndex = (writeIndex + 1) & mask;
            s[i] = s[i] + echoMix * thirdLp.process (echoes[i]);
        }
    });
}

//==============================================================================
void BlueOctave::prepare (double rate)
{
    inputHp.design (OnePole::HighPass, 60.0, rate);
    firstTrackingLp.design (Biquad::LowPass, rate, 320.0, -3.0, 0.0);
    secondTrackingLp.design (Biquad::LowPass, rate, 320.0, -3.0, 0.0);
    octave1Lp.design (Biquad::LowPass, rate, 900.0, -3.0, 0.0);
    octave2Lp.design (Biquad::LowPass, rate, 600.0, -3.0, 0.0);
    outputHp.design (OnePole::HighPass, 20.0, rate);
    envelopeRiseStep = smoothingStep (0.002, rate);
    envelopeFallStep = smoothingStep (0.060, rate);
    update();
    reset();
}

void BlueOctave::reset()
{
    envelope = 0.0f;
    armed = false;
    flipFlop1 = flipFlop2 = 1.0f;
    gate = 0.0f;
    inputHp.reset();
    outputHp.reset();
    for (auto* s : { &firstTrackingLp, &secondTrackingLp, &octave1Lp, &octave2Lp })
        s->reset();
}

void BlueOctave::update()
{
    auto taper = [] (float knob) {
        const float v = std::clamp (knob / 10.0f, 0.0f, 1.0f);
        return 2.83f * std::pow (v, 1.5f);
    };
    directGain = taper (direct);
    octave1Gain = taper (oct1) * kSubCal;
    octave2Gain = taper (oct2) * kSubCal;
}

inline void BlueOctave::follow (float t) noexcept
{
    const float a = std::fabs (t);
    envelope += (a - envelope) * (a > envelope ? envelopeRiseStep : envelopeFallStep);

    // Schmitt trigger with hysteresis at a quarter of the envelope: one clean
    // toggle per period of the tracked fundamental.
    const float h = 0.25f * envelope;
    if (armed && t < -h)
    {
        armed = false;
    }
    else if (! armed && t > h)
    {
        armed = true;
        const bool wasLow = flipFlop1 < 0.0f;
        flipFlop1 = -flipFlop1;
        if (wasLow)
            flipFlop2 = -flipFlop2;
    }

    const float gateTarget = envelope > 0.004f ? 1.0f : 0.0f;
    gate += (gateTarget - gate) * (gateTarget > gate ? 0.01f : 0.0005f);
}

float BlueOctave::process (float x)
{
    const float t = secondTrackingLp.process (firstTrackingLp.process (inputHp.process (x)));
    follow (t);
    const float o1 = octave1Lp.process (t * flipFlop1) * gate;
    const float o2 = octave2Lp.process (t * flipFlop2) * gate * octave2Gain;
    return x * directGain + outputHp.process (o1 * octave1Gain + o2);
}

// In runs (see inRuns): the input and tracking filters, the envelope with the
// trigger and the gate, the octave filters, and the output filter each over
// the whole run, with the operations of process(). One sample's path holds
// more state than the processor has registers for; each stage alone keeps
// its own state in registers, and its recurrence overlaps the next samples'.
// The block runs on a copy of the pedal on the stack, whose fields no write
// of a sample can overwrite as far as the compiler can tell (see "Blocks
// on a copy" in Pedal.h).
inline void BlueOctave::runBlock (float* samples, int n)
{
    BlueOctave p (*this);
    inRuns (samples, n, [&p] (float* s, int m) {
        float t[pedalRunLength], o1[pedalRunLength], o2[pedalRunLength], g[pedalRunLength];
        for (int i = 0; i < m; ++i)
            t[i] = p.firstTrackingLp.process (p.inputHp.process (s[i]));
        for (int i = 0; i < m; ++i)
            t[i] = p.secondTrackingLp.process (t[i]);
        for (int i = 0; i < m; ++i)
        {
            p.follow (t[i]);
            o1[i] = t[i] * p.flipFlop1;
            o2[i] = t[i] * p.flipFlop2;
            g[i] = p.gate;
        }
        for (int i = 0; i < m; ++i)
        {
            const float first = p.octave1Lp.process (o1[i]) * g[i];
            const float second = p.octave2Lp.process (o2[i]) * g[i] * p.octave2Gain;
            o1[i] = first * p.octave1Gain + second;
        }
        for (int i = 0; i < m; ++i)
            s[i] = s[i] * p.directGain + p.outputHp.process (o1[i]);
    });
    *this = p;
}

//==============================================================================
void AquaChorus::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sizeModulationLine (buffer, length, sampleRate);
    writeIndex = 0;
    outputLp.design (Biquad::LowPass, sampleRate, 6500.0, -3.0, 0.0);
    update();
    reset();
}

void AquaChorus::reset()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    outputLp.reset();
}

void AquaChorus::update()
{
    increment = 0.3 * std::pow (20.0, (double) rate / 10.0) / sampleRate;
    baseDelayMs = 4.0f;
    modulationMs = 0.2f + 3.2f * depth / 10.0f;
}

float AquaChorus::delaySamples (double triangle) const noexcept
{
    const float lfo = (float) triangle - 0.5f;
    return (baseDelayMs + modulationMs * lfo) * (float) sampleRate / 1000.0f;
}

float AquaChorus::process (float x)
{
    if (buffer.empty())
        return x;
    const float d = delaySamples (advanceTriangle (phase, increment));
    const float wet = outputLp.process (writeAndRead (buffer, writeIndex, x, d));
    return (wet + x) * 0.72f;
}

// In runs (see inRuns): the chorus writes its dry input, so a run writes its
// samples first and then reads each one's delayed copy, which no later
// sample of the run has overwritten while the longest delay and the run fit
// in the line together. The sweep's phase steps sample by sample, its delays
// go several at once, and the reads overlap the output filter's recurrence;
// the operations are those of process().
inline void AquaChorus::runBlock (float* samples, int n)
{
    if (buffer.empty())
        return;
    const float longest = (baseDelayMs + 0.5f * std::fabs (modulationMs)) * (float) sampleRate / 1000.0f;
    if (! (longest + (float) pedalRunLength + 4.0f < (float) length))
        return processEach (*this, samples, n);
    const std::int32_t mask = length - 1;
    inRuns (samples, n, [this, mask] (float* s, int m) {
        double triangles[pedalRunLength];
        for (int i = 0; i < m; ++i)
            triangles[i] = triangleOf (advancePhase (phase, increment));
        float delays[pedalRunLength];
        for (int i = 0; i < m; ++i)
            delays[i] = delaySamples (triangles[i]);
        const std::int32_t first = writeIndex;
        for (int i = 0; i < m; ++i)
            buffer[(size_t) ((first + i) & mask)] = s[i];
        writeIndex = (first + m) & mask;
        for (int i = 0; i < m; ++i)
        {
            const float wet = outputLp.process (readBack (buffer, (first + i + 1) & mask, delays[i]));
            s[i] = (wet + s[i]) * 0.72f;
        }
    });
}

//==============================================================================
void PurpleFlange::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sizeModulationLine (buffer, length, sampleRate);
    writeIndex = 0;
    // The delay in samples is a product in float of at least this bound.
    const float shortest = shortestFlangeMs * (float) sampleRate / 1000.0f;
    runLength = std::clamp ((int) shortest - 1, 0, pedalRunLength);
    outputLp.design (Biquad::LowPass, sampleRate, 7000.0, -3.0, 0.0);
    update();
    reset();
}

void PurpleFlange::reset()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    outputLp.reset();
    feedbackState = 0.0f;
}

void PurpleFlange::update()
{
    increment = 0.05 * std::pow (100.0, (double) rate / 10.0) / sampleRate;
    centreDelayMs = (float) (7.0 * std::pow (0.4 / 7.0, (double) manual / 10.0));
    sweep = depth / 10.0f;
    feedback = 0.85f * res / 10.0f;
}

// An exponential sweep, up to an octave each way at full depth: 4^m, taken
// as 2^(2m), whose exponential is cheaper than the power function. Never
// shorter than shortestFlangeMs.
inline __attribute__ ((always_inline)) float PurpleFlange::sweptDelaySamples (double triangle) const noexcept
{
    const float m = ((float) triangle - 0.5f) * sweep;
    const float delayMs = fastmath::greaterInLoop (centreDelayMs * fastmath::exp2InLoop (2.0f * m), shortestFlangeMs);
    return delayMs * (float) sampleRate / 1000.0f;
}

float PurpleFlange::process (float x)
{
    if (buffer.empty())
        return x;
    const float d = sweptDelaySamples (advanceTriangle (phase, increment));
    const float delayed = writeAndRead (buffer, writeIndex, x + feedback * feedbackState, d);
    const float y = outputLp.process (delayed);
    feedbackState = fastmath::tanhInLoop (y);
    return (x + y) * 0.62f;
}

// In runs no longer than the shortest delay (less two samples: the read
// starts at the sample just written and interpolates towards the one before):
// no read of a run then meets a write of the same run, so the sweep, the
// reads, the filter, the saturation and the writes each go over the whole
// run, with the operations of process().
inline void PurpleFlange::runBlock (float* samples, int n)
{
    if (buffer.empty())
        return;
    if (runLength < 1)
        return processEach (*this, samples, n);
    for (int start = 0; start < n; start += runLength)
    {
        float* const s = samples + start;
        const int m = std::min (runLength, n - start);
        double triangles[pedalRunLength];
        for (int i = 0; i < m; ++i)
            triangles[i] = triangleOf (advancePhase (phase, increment));
        float delays[pedalRunLength], y[pedalRunLength];
        for (int i = 0; i < m; ++i)
            delays[i] = sweptDelaySamples (triangles[i]);
        for (int i = 0; i < m; ++i)
            y[i] = outputLp.process (readBack (buffer, (writeIndex + i + 1) & (length - 1), delays[i]));
        float saturated[pedalRunLength];
        for (int i = 0; i < m; ++i)
            saturated[i] = fastmath::tanhInLoop (y[i]);
        for (int i = 0; i < m; ++i)
        {
            buffer[(size_t) writeIndex] = s[i] + feedback * feedbackState;
            writeIndex = (writeIndex + 1) & (length - 1);
            feedbackState = saturated[i];
            s[i] = (s[i] + y[i]) * 0.62f;
        }
    }
}

//==============================================================================
void OrangePhase::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    update();
    reset();
}

void OrangePhase::reset()
{
    std::fill (std::begin (stages), std::end (stages), 0.0f);
    coefficient = 0.0f;
    setStep (coefficient);
    feedbackState = 0.0f;
    counter = 0;
}

void OrangePhase::update()
{
    increment = 0.1 * std::pow (80.0, (double) speed / 10.0) / sampleRate;
}

namespace
{
    // The phaser's all-pass coefficient at a point s of the triangle (0..1):
    // the stages' corner from 250 Hz up to 1750 Hz, lingering at the ends of
    // the sweep, 7^s as 2^(s log2 7): a power of two inline, with no call, so
    // that the tunings of a run go side by side.
    float phaserCoefficient (float tri, double sampleRate) noexcept
    {
        const float s = tri * tri * (3.0f - 2.0f * tri);
        return allPassCoefficient (250.0 * fastmath::exp2InLoop (2.807354922057604 * (double) s), sampleRate);
    }
}

// The triangle one sample on; true on the samples (every eighth) that retune,
// with the triangle's value for the tuning in tri.
inline bool OrangePhase::advanceSweep (float& tri) noexcept
{
    const double t = advanceTriangle (phase, increment);
    if (++counter <= 7)
        return false;
    counter = 0;
    tri = (float) t;
    return true;
}

// The stages' step for the coefficient a: with e = 1 - a^2 and the input
// u = x + 0.3 fb of the first stage, the four stages give
//   s1' = e u - a s1
//   s2' = a e u + e s1 - a s2
//   s3' = a^2 e u + a e s1 + e s2 - a s3
//   s4' = a^3 e u + a^2 e s1 + a e s2 + e s3 - a s4
//   fb' = a^4 u + a^3 s1 + a^2 s2 + a s3 + s4
// with the weights in double, rounded once.
inline void OrangePhase::setStep (float a) noexcept
{
    const double c = a, e = 1.0 - c * c, g = 0.3;
    const double p[5] { 1.0, c, c * c, c * c * c, c * c * c * c };
    for (int r = 0; r < 4; ++r)
    {
        step.x[r] = (float) (p[r] * e);
        step.fb[r] = (float) (g * p[r] * e);
        for (int k = 0; k < 4; ++k)
            step.s[k][r] = k < r ? (float) (p[r - 1 - k] * e) : k == r ? (float) -c : 0.0f;
    }
    step.x[4] = (float) p[4];
    step.fb[4] = (float) (g * p[4]);
    for (int k = 0; k < 4; ++k)
        step.s[k][4] = (float) p[3 - k];
}

inline float OrangePhase::phased (float x) noexcept
{
    const float fb = feedbackState;
    const float s1 = stages[0], s2 = stages[1], s3 = stages[2], s4 = stages[3];
    const auto& m = step;
    stages[0] = (m.x[0] * x + m.fb[0] * fb) + m.s[0][0] * s1;
    stages[1] = (m.x[1] * x + m.fb[1] * fb) + (m.s[0][1] * s1 + m.s[1][1] * s2);
    stages[2] = (m.x[2] * x + m.fb[2] * fb) + ((m.s[0][2] * s1 + m.s[1][2] * s2) + m.s[2][2] * s3);
    stages[3] = ((m.x[3] * x + m.fb[3] * fb) + (m.s[0][3] * s1 + m.s[1][3] * s2)) + (m.s[2][3] * s3 + m.s[3][3] * s4);
    const float y = ((m.x[4] * x + m.fb[4] * fb) + (m.s[0][4] * s1 + m.s[1][4] * s2)) + (m.s[2][4] * s3 + s4);
    feedbackState = y;
    return (x + y) * 0.75f;
}

float OrangePhase::process (float x)
{
    float tri;
    if (advanceSweep (tri))
    {
        coefficient = phaserCoefficient (tri, sampleRate);
        setStep (coefficient);
    }
    return phased (x);
}

// In runs (see inRuns) on a copy of the pedal (see "Blocks on a copy" in Pedal.h): the
// sweep over the run and the tunings it calls for, side by side, then the
// stages, with the operations of process().
inline void OrangePhase::runBlock (float* samples, int n)
{
    OrangePhase p (*this);
    inRuns (samples, n, [&p] (float* s, int m) {
        RunTunings<float> tunings;
        tunings.find (m, [&p] (int, float& tri) { return p.advanceSweep (tri); });

        float tuned[RunTunings<float>::most];
        for (int t = 0; t < tunings.count; ++t)
            tuned[t] = phaserCoefficient (tunings.at[t], p.sampleRate);

        for (int i = 0, next = 0; i < m; ++i)
        {
            if (i == tunings.index[next])
            {
                p.coefficient = tuned[next++];
                p.setStep (p.coefficient);
            }
            s[i] = p.phased (s[i]);
        }
    });
    *this = p;
}

void OrangePhase::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }

//==============================================================================
void SwirlVibe::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lampRiseStep = smoothingStep (0.012, sampleRate);
    lampFallStep = smoothingStep (0.070, sampleRate);
    update();
    reset();
}

void SwirlVibe::reset()
{
    lamp = 0.0f;
    counter = 0;
    std::fill (std::begin (stages), std::end (stages), 0.0f);
}

void SwirlVibe::update()
{
    increment = 0.5 * std::pow (24.0, (double) speed / 10.0) / sampleRate;
    lfo.setStep (2.0 * M_PI * increment);
    depthAmount = 0.25f + 0.75f * intensity / 10.0f;
    volumeGain = 1.5f * dbToGain ((volume - 5.0f) * 2.4f);
    vibrato = mode >= 5.0f;
}

namespace
{
    // The photocell's four stages for a lamp level: the photoresistor reads
    // 8 kohm lit and 120 kohm dark, 8000 * 15^u, and its conductance is
    // 2^(-u log2 15) / 8000, with lamp^1.5 as lamp sqrt(lamp): the values of
    // two power functions and a division, for one power of two (inline, with
    // no call, so that the tunings of a run go side by side) and a root.
    // Each stage's corner 1 / (2 pi R C) is then the conductance times a
    // constant of its capacitor, held below 0.45 x rate by a compare.
    void tuneVibeStages (float lamp, double sampleRate, float* coefficients) noexcept
    {
        static constexpr double cornerPerSiemens[4] { 1.0 / (2.0 * M_PI * 15e-9), 1.0 / (2.0 * M_PI * 220e-9),
                                                      1.0 / (2.0 * M_PI * 470e-12), 1.0 / (2.0 * M_PI * 4.7e-9) };
        const double l = lamp;
        const double conductance = fastmath::exp2InLoop (-3.9068905956085187 * (1.0 - l * std::sqrt (l))) * (1.0 / 8000.0);
        const double highest = 0.45 * sampleRate;
        for (int s = 0; s < 4; ++s)
        {
            const double f = conductance * cornerPerSiemens[s];
            coefficients[s] = allPassCoefficient (f < highest ? f : highest, sampleRate);
        }
    }
}

inline bool SwirlVibe::advanceLamp() noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
    const float sine = (float) lfo.next (2.0 * M_PI * phase);
    const float target = depthAmount * (0.5f * sine + 0.5f) + (1.0f - depthAmount);
    lamp += (target - lamp) * (target > lamp ? lampRiseStep : lampFallStep);
    if (++counter <= 7)
        return false;
    counter = 0;
    return true;
}

float SwirlVibe::process (float x)
{
    if (advanceLamp())
        tuneVibeStages (lamp, sampleRate, coefficients);

    float y = x;
    for (int s = 0; s < 4; ++s)
        y = allPass (y, stages[s], coefficients[s]);
    const float v = vibrato ? y : (x + y) * 0.5f;
    return fastmath::tanh (0.8f * v * volumeGain) / 0.8f;
}

// In runs (see inRuns): the lamp over the run first, then the stages' tunings
// it calls for (independent of each other, so they overlap), then the
// all-pass chain and the saturation, each over the whole run, with the
// operations of process(). The runs play on a copy of the pedal, whose fields
// stay in registers (see "Blocks on a copy" in Pedal.h).
inline void SwirlVibe::runBlock (float* samples, int n)
{
    SwirlVibe p (*this);
    inRuns (samples, n, [&p] (float* s, int m) {
        RunTunings<float> tunings;
        tunings.find (m, [&p] (int, float& lamp) {
            if (! p.advanceLamp())
                return false;
            lamp = p.lamp;
            return true;
        });

        float tuned[RunTunings<float>::most][4];
        for (int t = 0; t < tunings.count; ++t)
            tuneVibeStages (tunings.at[t], p.sampleRate, tuned[t]);

        float v[pedalRunLength];
        const float* c = p.coefficients;
        for (int i = 0, next = 0; i < m; ++i)
        {
            if (i == tunings.index[next])
                c = tuned[next++];
            float y = s[i];
            for (int st = 0; st < 4; ++st)
                y = allPass (y, p.stages[st], c[st]);
            v[i] = p.vibrato ? y : (s[i] + y) * 0.5f;
        }
        if (tunings.count > 0)
            std::copy (tuned[tunings.count - 1], tuned[tunings.count - 1] + 4, p.coefficients);

        for (int i = 0; i < m; ++i)
            s[i] = fastmath::tanhInLoop (0.8f * v[i] * p.volumeGain) / 0.8f;
    });
    *this = p;
}

void SwirlVibe::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }

// The blocks at the processor's widest instruction set (see BlockLevels.h).
void PinkEcho::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }
void BlueOctave::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }
void AquaChorus::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }
void PurpleFlange::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }

} // namespace amp
