#include "amp/pedals/DynamicsPedals.h"

#include <algorithm>
#include <iterator>

namespace amp
{

const float SqueezeComp::kCal = dbToGain (1.8f);
const float BlackWah::kCal = dbToGain (4.5f);

namespace
{
    // Trapezoidal state-variable filter coefficients, single precision
    // between the products. The corner is held below 0.45 x rate by a
    // compare, not the library's fmin, which is a call.
    struct SvfDesign
    {
        float a1, a2, a3;
    };

    SvfDesign svfCoefficients (double freq, double damping, double rate) noexcept
    {
        const double highest = 0.45 * rate;
        const double g = fastmath::tan (M_PI * (freq < highest ? freq : highest) / rate);
        const float a1 = (float) (1.0 / (1.0 + g * (g + damping)));
        const float a2 = (float) ((double) a1 * g);
        return { a1, a2, (float) ((double) a2 * g) };
    }

    struct SvfOut
    {
        float bp, lp;
    };

    SvfOut svfStep (float u, float& ic1, float& ic2, float a1, float a2, float a3) noexcept
    {
        const float d = u - ic2;
        const float bp = a1 * ic1 + a2 * d;
        const float lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
        return { bp, lp };
    }
}

//==============================================================================
void SqueezeComp::prepare (double rate)
{
    sampleRate = rate;
    attackCoef = smoothingCoef (0.003, rate);
    releaseCoef = smoothingCoef (0.150, rate);
    designSection (outputLp, Biquad::LowPass, rate, 8000.0, -3.0, 0.0);
    update();
    reset();
}

void SqueezeComp::reset()
{
    envelope = 0.0f;
    reductionGain.reset (0.0f);
    outputLp.reset();
}

void SqueezeComp::update()
{
    thresholdDb = -14.0f - 3.2f * sens;
    makeupGain = dbToGain (0.906f * 3.2f * sens - 2.7f);
    outputGain = dbToGain ((output - 5.0f) * 3.6f) * kCal;
}

// The detector's level above the threshold, in dB. The logarithm is the
// clippers' single-precision one, so that a run of levels vectorises.
inline float SqueezeComp::overThreshold (float env) const noexcept
{
    return 6.0205999f * clipmath::log2 (env + 1e-9f) - thresholdDb;
}

// The envelope's next value for an input sample.
inline float SqueezeComp::follow (float x) noexcept
{
    const float a = std::fabs (x);
    const float c = a > envelope ? attackCoef : releaseCoef;
    envelope = c * envelope + (1.0f - c) * a;
    return envelope;
}

// The output for an input sample and its level over the threshold.
inline float SqueezeComp::reduce (float x, float over) noexcept
{
    float reduction = 0.0f;
    if (over >= 3.0f)
        reduction = over * 0.875f;
    else if (over > -3.0f)
        reduction = (over + 3.0f) * (over + 3.0f) / 12.0f * 0.875f;

    const float y = x * reductionGain (-reduction) * makeupGain;
    return runSection (outputLp, y) * outputGain;
}

float SqueezeComp::process (float x) { return reduce (x, overThreshold (follow (x))); }

//==============================================================================
void FetComp::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 10.0, rate);
    outputHp.design (OnePole::HighPass, 8.0, rate);
    update();
    reset();
}

void FetComp::reset()
{
    detector = 0.0f;
    reductionDb = 0.0f;
    reductionGain.reset (0.0f);
    releaseMemory = 0.0f;
    outputPower = 0.0f;
    inputHp.reset();
    outputHp.reset();
}

void FetComp::update()
{
    static constexpr float ratios[] { 4, 8, 12, 20, 20 };
    static constexpr float knees[] { 10, 7, 5, 3, 10 };
    static constexpr float calDb[] { 0.7f, 1.8f, 2.1f, 2.4f, 5.1f };

    const bool all = ratio > 3;
    const double attackSeconds = 0.0008 * std::pow (0.025, (double) attack / 10.0) * (all ? 1.6 : 1.0);
    const double releaseSeconds = 1.1 * std::pow (1.0 / 22.0, (double) release / 10.0);
    attackCoef = smoothingCoef (attackSeconds, sampleRate);
    fastReleaseCoef = smoothingCoef (releaseSeconds, sampleRate);
    slowReleaseCoef = smoothingCoef (2.5 * releaseSeconds, sampleRate);
    detectorReleaseCoef = smoothingCoef (0.0005, sampleRate);
    meterCoef = smoothingCoef (0.05, sampleRate);

    const int i = std::clamp ((int) ratio, 0, 4);
    slope = 1.0f - 1.0f / ratios[i];
    kneeDb = knees[i];
    reductionScale = all ? 1.3f : 1.0f;
    colour = all ? 0.1f : 0.035f;
    inputGain = dbToGain ((input - 5.0f) * 4.0f + 6.0f);
    outputGain = dbToGain ((output - 5.0f) * 4.0f + calDb[i]);
}

float FetComp::process (float x)
{
    const float v = inputHp.process (x) * inputGain;

    const float a = std::fabs (v);
    detector = a > detector ? a : detectorReleaseCoef * detector + (1.0f - detectorReleaseCoef) * a;
    const float level = levelToDb (detector + 1e-9f) + 14.0f;

    const float halfKnee = kneeDb / 2.0f;
    float target = 0.0f;
    if (level >= halfKnee)
        target = slope * level;
    else if (level > -halfKnee)
        target = slope * (level + halfKnee) * (level + halfKnee) / (2.0f * kneeDb);
    target *= reductionScale;

    if (target > reductionDb)
    {
        reductionDb = attackCoef * reductionDb + (1.0f - attackCoef) * target;
    }
    else
    {
        // Long, heavy compression slows the release, as the circuit's
        // program-dependent recovery does.
        releaseMemory += (std::fmin (reductionDb, 20.0f) / 20.0f - releaseMemory) * 0.00002f;
        const float w = std::clamp (1.5f * releaseMemory, 0.0f, 1.0f);
        const float rel = fastReleaseCoef + (slowReleaseCoef - fastReleaseCoef) * w;
        reductionDb = rel * reductionDb + (1.0f - rel) * target;
    }

    float y = v * reductionGain (-reductionDb);
    y = y + 2.0f * (std::fmin (reductionDb, 20.0f) * colour / 20.0f) * y * y;
    const float out = fastmath::tanh (0.7f * outputHp.process (y)) / 0.7f * outputGain;
    outputPower = meterCoef * outputPower + (1.0f - meterCoef) * out * out;
    return out;
}

//==============================================================================
void WhiteHush::prepare (double rate)
{
    sampleRate = rate;
    envelopeReleaseStep = smoothingStep (0.010, rate);
    update();
    reset();
}

void WhiteHush::reset()
{
    envelope = 0.0f;
    gain = 1.0f;
}

void WhiteHush::update()
{
    linearThreshold = dbToGain (6.0f * threshold - 80.0f);
    openingStep = smoothingStep (0.0007, sampleRate);
    closingStep = smoothingStep (0.02 * std::pow (60.0, (double) decay / 10.0), sampleRate);
}

float WhiteHush::process (float x)
{
    const float a = std::fabs (x);
    envelope = a > envelope ? a : envelope + (a - envelope) * envelopeReleaseStep;
    const float r = envelope / linearThreshold;
    const float target = r >= 1.0f ? 1.0f : std::fmax (r * r * r, 0.0001f);
    gain += (target - gain) * (target > gain ? openingStep : closingStep);
    return gain * x;
}

//==============================================================================
void WhiteSeven::prepare (double rate)
{
    sampleRate = rate;
    std::fill (std::begin (lastDesigned), std::end (lastDesigned), 999.0f);
    update();
    reset();
}

void WhiteSeven::reset()
{
    for (auto& b : bands)
        b.reset();
}

void WhiteSeven::update()
{
    static constexpr double centres[numBands] { 100, 200, 400, 800, 1600, 3200, 6400 };
    const float knobs[numBands] { b100, b200, b400, b800, b1k6, b3k2, b6k4 };
    for (int i = 0; i < numBands; ++i)
    {
        if (knobs[i] == lastDesigned[i])
            continue;
        lastDesigned[i] = knobs[i];
        const float g = (knobs[i] - 5.0f) * 3.0f;
        // Proportional q: boosts and cuts narrow as they grow.
        designSection (bands[i], Biquad::Peak, sampleRate, centres[i], 0.9 + 0.035 * std::fabs ((double) g), (double) g);
        bandActive[i] = std::fabs (g) > 0.01f;
    }
    levelGain = dbToGain ((level - 5.0f) * 3.0f);
}

float WhiteSeven::process (float x)
{
    float y = x;
    for (int i = 0; i < numBands; ++i)
        if (bandActive[i])
            y = runSection (bands[i], y);
    return y * levelGain;
}

//==============================================================================
void BlackWah::prepare (double rate)
{
    sampleRate = rate;
    inputHp.design (OnePole::HighPass, 40.0, rate);
    outputLp.design (OnePole::LowPass, 9000.0, rate);
    envelopeAttackStep = smoothingStep (0.004, rate);
    envelopeReleaseStep = smoothingStep (0.120, rate);
    positionStep = smoothingStep (0.012, rate);
    update();
    reset();
    position = targetPosition;
    setPosition (position);
}

void BlackWah::reset()
{
    ic1 = ic2 = 0.0f;
    inputHp.reset();
    outputLp.reset();
    envelope = 0.0f;
    counter = 0;
    position = targetPosition;
}

void BlackWah::update()
{
    targetPosition = std::clamp (pedal / 10.0f, 0.0f, 1.0f);
    autoDepth = std::clamp (autoAmount / 10.0f, 0.0f, 1.0f);
}

void BlackWah::setPosition (double p) noexcept
{
    const double freq = 420.0 * std::pow (2200.0 / 420.0, p);
    const double q = 7.0 - 3.5 * p;
    const auto d = svfCoefficients (freq, 1.0 / q, sampleRate);
    a1 = d.a1;
    a2 = d.a2;
    a3 = d.a3;
    bandPassGain = (float) ((2.2 + 1.6 * p) / q);
    designedPosition = p;
}

// The wah up to its clipper: the input high-pass, the envelope and the glide
// of the position, the retuning, the state-variable filter and its mix.
inline float BlackWah::filtered (float x) noexcept
{
    const float h = inputHp.process (x);
    float t = targetPosition;
    if (autoDepth > 0.0f)
    {
        const float e = std::fabs (h);
        envelope += (e - envelope) * (e > envelope ? envelopeAttackStep : envelopeReleaseStep);
        t = std::fmin (targetPosition + autoDepth * std::fmin (14.0f * envelope, 1.0f), 1.0f);
    }
    position += (t - position) * positionStep;

    // A resting pedal settles on one position: its coefficients stay.
    if (++counter > 7)
    {
        counter = 0;
        if ((double) position != designedPosition)
            setPosition (position);
    }
    const auto out = svfStep (h, ic1, ic2, a1, a2, a3);
    return bandPassGain * out.bp + 0.28f * out.lp;
}

float BlackWah::process (float x)
{
    return outputLp.process (fastmath::tanh (0.8f * filtered (x)) / 0.8f) * kCal;
}

// In runs (see inRuns) on a copy of the pedal (see "Blocks on a copy" in Pedal.h): the
// filters over the run, then the clipper, whose samples are independent of
// each other and run side by side in vector registers, then the output
// low-pass, with the operations of process().
inline void BlackWah::runBlock (float* samples, int n)
{
    BlackWah p (*this);
    inRuns (samples, n, [&p] (float* s, int m) {
        float w[pedalRunLength];
        for (int i = 0; i < m; ++i)
            w[i] = p.filtered (s[i]);
        for (int i = 0; i < m; ++i)
            w[i] = fastmath::tanhInLoop (0.8f * w[i]) / 0.8f;
        for (int i = 0; i < m; ++i)
            s[i] = p.outputLp.process (w[i]) * kCal;
    });
    *this = p;
}

void BlackWah::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }

//==============================================================================
void ChromeFilter::prepare (double rate)
{
    sampleRate = rate;
    envelopeAttackStep = smoothingStep (0.004, rate);
    envelopeReleaseStep = smoothingStep (0.090, rate);
    update();
    reset();
}

void ChromeFilter::reset()
{
    ic1 = ic2 = 0.0f;
    envelope = 0.0f;
    counter = 0;
    setControl (0.0f);
}

void ChromeFilter::update()
{
    sensitivity = 4.0f * std::pow (10.0f, (gain - 5.0f) / 10.0f);
    q = 0.8f + 9.0f * std::pow (peak / 10.0f, 1.5f);
    topHz = range >= 5.0f ? 4500.0f : 1500.0f;
    bottomHz = range >= 5.0f ? 300.0f : 150.0f;
    sweepOctaves = std::log2 ((double) topHz / (double) bottomHz);
    downSweep = drive < 5.0f;
    response = mode < 3.3f ? 0 : mode < 6.7f ? 1 : 2;
}

inline ChromeFilter::Design ChromeFilter::designFor (float e) const noexcept
{
    const float c = downSweep ? 1.0f - e : e;
    // (top / bottom)^c as 2^(c log2 (top / bottom)), whose logarithm update()
    // takes: a power of two inline, with no call, instead of a power function.
    const double freq = (double) bottomHz * fastmath::exp2InLoop ((double) c * sweepOctaves);
    const float damping = 1.0f / q;
    const auto d = svfCoefficients (freq, (double) damping, sampleRate);
    return { d.a1, d.a2, d.a3, damping };
}

inline void ChromeFilter::apply (const Design& d) noexcept
{
    a1 = d.a1;
    a2 = d.a2;
    a3 = d.a3;
    k = d.k;
}

void ChromeFilter::setControl (float e) noexcept { apply (designFor (e)); }

inline bool ChromeFilter::followEnvelope (float x) noexcept
{
    const float a = std::fabs (x) * sensitivity;
    envelope += (a - envelope) * (a > envelope ? envelopeAttackStep : envelopeReleaseStep);
    if (++counter <= 7)
        return false;
    counter = 0;
    return true;
}

inline float ChromeFilter::control() const noexcept
{
    return envelope < 1.0f ? envelope : 1.0f; // as fmin, without the call
}

inline float ChromeFilter::respond (float x) noexcept
{
    const auto s = svfStep (x, ic1, ic2, a1, a2, a3);
    if (response == 0)
        return 1.4f * s.lp;
    if (response == 1)
        return 8.0f * k * s.bp;
    return 1.4f * (x - k * s.bp - s.lp);
}

float ChromeFilter::process (float x)
{
    if (followEnvelope (x))
        setControl (control());
    return fastmath::tanh (0.9f * respond (x)) / 0.9f;
}

// In runs (see inRuns) on a copy of the pedal (see "Blocks on a copy" in Pedal.h): the
// envelope over the run, then the designs it calls for (independent of each
// other, so they run side by side), then the filter and the clipper, each
// over the whole run, with the operations of process().
inline void ChromeFilter::runBlock (float* samples, int n)
{
    ChromeFilter p (*this);
    inRuns (samples, n, [&p] (float* s, int m) {
        RunTunings<float> tunings;
        tunings.find (m, [&p, s] (int i, float& control) {
            if (! p.followEnvelope (s[i]))
                return false;
            control = p.control();
            return true;
        });

        Design tuned[RunTunings<float>::most];
        for (int t = 0; t < tunings.count; ++t)
            tuned[t] = p.designFor (tunings.at[t]);

        float w[pedalRunLength];
        for (int i = 0, next = 0; i < m; ++i)
        {
            if (i == tunings.index[next])
                p.apply (tuned[next++]);
            w[i] = p.respond (s[i]);
        }
        for (int i = 0; i < m; ++i)
            s[i] = fastmath::tanhInLoop (0.9f * w[i]) / 0.9f;
    });
    *this = p;
}

void ChromeFilter::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }

// In runs (see inRuns): the envelope, then the levels' logarithms side by
// side, then the gain and the filter, with the operations of process().
inline void SqueezeComp::runBlock (float* samples, int n)
{
    inRuns (samples, n, [this] (float* s, int m) {
        float over[pedalRunLength];
        for (int i = 0; i < m; ++i)
            over[i] = follow (s[i]);
        for (int i = 0; i < m; ++i)
            over[i] = overThreshold (over[i]);
        for (int i = 0; i < m; ++i)
            s[i] = reduce (s[i], over[i]);
    });
}

void SqueezeComp::processBlock (float* samples, int n) { runBlockAtLevel (*this, samples, n); }
void FetComp::processBlock (float* samples, int n) { processEach (*this, samples, n); }
void WhiteHush::processBlock (float* samples, int n) { processEach (*this, samples, n); }
void WhiteSeven::processBlock (float* samples, int n) { processEach (*this, samples, n); }

} // namespace amp
