#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace amp
{

// Valve stage primitives shared by the valve amplifiers: a triode gain stage
// as a precomputed transfer curve, the grid-conduction bias shift around it,
// the class-AB push-pull power stage with output-transformer saturation, the
// passive three-knob tone stack and the speaker's own non-linearity.

// Operating point of the triode curve: a 12AX7-like stage with cathode
// self-bias (Koren's triode equations).
struct TriodeCurve
{
    static constexpr double mu = 100.0;
    static constexpr double ex = 1.4;
    static constexpr double kg1 = 1060.0;
    static constexpr double kp = 600.0;
    static constexpr double kvb = 300.0;
    static constexpr double supply = 300.0;   // B+
    static constexpr double Ra = 100000.0;
    static constexpr double Rk = 2700.0;

    static constexpr int size = 4097;   // x from -8 to +8 in steps of 1/256

    // Unit small-signal gain and 0 at x = 0; the saturation levels are 12/7 apart.
    std::array<float, size> c {};
    // c[j] and c[j + 1] - c[j] side by side for each j below size - 1, so
    // that an interpolation reads both in one load.
    std::array<float, 2 * size> pairs {};
    double restCathode = 0.0;   // volts
    double restPlate = 0.0;     // volts
};

// The table, built once on first use (about a quarter of a million triode
// evaluations) and shared read-only afterwards.
const TriodeCurve& triodeCurve();

// One triode stage: a clamp, a conversion and a linear interpolation.
inline float tube (const std::array<float, TriodeCurve::size>& c, float x)
{
    if (x > 7.999f)
        x = 7.999f;
    else if (! (x >= -7.999f))   // also catches NaN, which must not index the table
        x = -7.999f;
    const float u = (x + 8.0f) * 256.0f;
    const int i = (int) u;
    return c[(size_t) i] + (u - (float) i) * (c[(size_t) i + 1] - c[(size_t) i]);
}

inline float tube (float x) { return tube (triodeCurve().c, x); }

// tube() over n values in place, four at a time where the processor has
// vector registers: the same steps in the same order, so the same values.
void tubeRun (const TriodeCurve& curve, float* x, int n);

// Soft clipper: cubic-rational curve through (±3, ±1), flat beyond.
inline float clip3 (float u)
{
    if (u > 3.0f) return 1.0f;
    if (u < -3.0f) return -1.0f;
    return u * (u * u + 27.0f) / (9.0f * u * u + 27.0f);
}

// Grid conduction: drive above 0.4 charges the coupling capacitor and pushes
// the stage's operating point negative (the "blocking" sag of an overdriven
// preamp), recovering at the rate set by `recovery`. Each stage of a model
// has its own charge factor and floor.
struct BiasShift
{
    float bias = 0.0f;
    float shift = 0.0f;
    float recovery = 0.0f;
    // Held here so that a sample does not go through the table's first-use guard twice.
    const TriodeCurve* curve = &triodeCurve();

    // Grid current charges the coupling capacitor in 0.6 ms; it drains in 45 ms.
    void prepare (double rate)
    {
        bias = 0.0f;
        shift = (float) (1.0 - std::exp (-1.0 / (0.0006 * rate)));
        recovery = (float) (1.0 - std::exp (-1.0 / (0.045 * rate)));
    }

    // drive: the stage input already multiplied by its gain. The output is
    // measured from the current operating point.
    float process (float drive, float chargeFactor, float floor)
    {
        const auto& c = curve->c;
        return process (drive, chargeFactor, floor, [&c] (float v) { return tube (c, v); });
    }

    template <typename Shape>
    float process (float drive, float chargeFactor, float floor, Shape shape)
    {
        const float y = drive + bias;
        const float out = shape (y) - shape (bias);
        float b = bias;
        stepBias (b, y, chargeFactor * shift, recovery, floor);
        bias = b;
        return out;
    }

    // process() over a run of n drives (n up to maxRun) in place, with the
    // same result. Only the bias is a recursion: the run steps it alone and
    // keeps each sample's two curve arguments, and the curve then goes over
    // them all at once, where they overlap (curveRun (v, n) evaluates the
    // curve in place): the drives' arguments and then the operating points,
    // side by side, in one pass.
    static constexpr int maxRun = 64;

    template <typename CurveRun>
    void run (float* x, int n, float chargeFactor, float floor, CurveRun&& curveRun)
    {
        run (x, n, chargeFactor, floor, [x] (int i) { return x[i]; }, curveRun);
    }

    // run() on the drives drive (i) for i from 0 to n - 1, the outputs into
    // x: the steps that make a drive from the stage's input go in the bias's
    // loop, where their own recursions (a section's, a glide's) overlap the
    // bias's instead of waiting before it.
    template <typename Drive, typename CurveRun>
    void run (float* x, int n, float chargeFactor, float floor, Drive&& drive, CurveRun&& curveRun)
    {
        float at[2 * maxRun];
        float b = bias;
        const float pull = chargeFactor * shift, r = recovery;
        for (int i = 0; i < n; ++i)
            step (b, drive (i), at + i, n, pull, r, floor);
        bias = b;
        curveRun (at, 2 * n);
        for (int i = 0; i < n; ++i)
            x[i] = at[i] - at[n + i];
    }

    // run() of two stages of one kind on the triode curve at once, each on
    // its own drives (drives (i, p, q) sets both), the outputs into xp and
    // xq: the two biases step in one loop, so that their recursions overlap.
    template <typename Drives>
    static void runTwo (BiasShift& first, float* xp, BiasShift& second, float* xq, int n, float chargeFactor, float floor,
                        Drives&& drives)
    {
        // Both stages' curve arguments in one array, the second's after the
        // first's, so that one pass of the curve takes them all.
        float at[4 * maxRun];
        float* bt = at + 2 * n;
        float a = first.bias, b = second.bias;
        const float chargeA = chargeFactor * first.shift, chargeB = chargeFactor * second.shift;
        const float ra = first.recovery, rb = second.recovery;
        for (int i = 0; i < n; ++i)
        {
            float p = 0.0f, q = 0.0f;
            drives (i, p, q);
            step (a, p, at + i, n, chargeA, ra, floor);
            step (b, q, bt + i, n, chargeB, rb, floor);
        }
        first.bias = a;
        second.bias = b;
        if (first.curve == second.curve)
            tubeRun (*first.curve, at, 4 * n);
        else
        {
            tubeRun (*first.curve, at, 2 * n);
            tubeRun (*second.curve, bt, 2 * n);
        }
        for (int i = 0; i < n; ++i)
        {
            xp[i] = at[i] - at[n + i];
            xq[i] = bt[i] - bt[n + i];
        }
    }

    // run() on the triode curve.
    void run (float* x, int n, float chargeFactor, float floor)
    {
        runFrom (x, n, chargeFactor, floor, [x] (int i) { return x[i]; });
    }

    // run() on the triode curve, the drives drive (i).
    template <typename Drive>
    void runFrom (float* x, int n, float chargeFactor, float floor, Drive&& drive)
    {
        const TriodeCurve& c = *curve;
        run (x, n, chargeFactor, floor, drive, [&c] (float* v, int m) { tubeRun (c, v, m); });
    }

    void reset() { bias = 0.0f; }

private:
    // The bias's move for a sample whose drive gave the curve argument y:
    // the grid's charge above 0.4, the recovery, and the floor (a maximum
    // that also takes the floor for NaN, as std::max (floor, b) does).
    static void stepBias (float& b, float y, float charge, float recovery, float floor)
    {
        if (y > 0.4f)
            b -= charge * (y - 0.4f);
        b -= b * recovery;
        b = b > floor ? b : floor;
    }

    // One sample of a run of n: the bias b takes the drive, the curve's two
    // arguments go to at[0] and at[n], and b steps on, as process() does.
    static void step (float& b, float drive, float* at, int n, float charge, float recovery, float floor)
    {
        const float y = drive + b;
        at[0] = y;
        at[n] = b;
        stepBias (b, y, charge, recovery, floor);
    }
};

struct PushPullSpec
{
    float bias = 0.0f;    // idle offset of both halves; negative is cooler
    float asym = 0.0f;    // push gain 1 + k, pull gain 1 - k
    float drive = 0.0f;   // transformer saturation drive; 0 = off
};

// Output of both halves of a push-pull pair for input x, idle offset b,
// asymmetry k and clipping level A.
template <typename F>
inline F pushPullHalves (F x, F b, F k, F A)
{
    auto rectT = [] (F v) { return (v + std::sqrt (v * v + F (0.04))) / F (2); };
    auto clip = [A] (F u)
    {
        u /= A;
        const F c = u > F (3) ? F (1) : (u < F (-3) ? F (-1) : u * (u * u + F (27)) / (F (9) * u * u + F (27)));
        return A * c;
    };
    const F weight = F (1) + k / F (2);
    return weight * clip (rectT ((F (1) + k) * x + b + F (1))) - clip (rectT (-(F (1) - k) * x + b + F (1)));
}

// Class-AB push-pull output stage, normalised to unit small-signal gain, 0 at
// rest and about 1 at an input of 8; the transformer core cannot pass the
// saturated part of the low band below 30 Hz.
struct PushPullStage
{
    float bias = 0.0f;
    float asym = 0.0f;
    float drive = 0.0f;
    float level = 1.0f;   // clipping level A of each half
    float gain = 1.0f;
    float restOut = 0.0f;
    float xfmrCoef = 0.0f;
    float xfmrState = 0.0f;

    void configure (const PushPullSpec& spec);
    // Configures the stage and sets the transformer's 30 Hz low band for the rate, emptied.
    void prepare (const PushPullSpec& spec, double rate)
    {
        xfmrCoef = std::exp (-188.49556f / (float) rate);
        xfmrState = 0.0f;
        configure (spec);
    }
    float process (float x)
    {
        x = std::clamp (x, -8.0f, 8.0f);
        float y = (halves (x, level) - restOut) * gain;
        if (drive > 0.0f)
        {
            // The part of the low band that the saturated core cannot pass is taken away twice.
            xfmrState = xfmrCoef * xfmrState + (1.0f - xfmrCoef) * y;
            const float d = 2.5f * drive;
            y = y - 2.0f * (xfmrState - clip3 (xfmrState * d) / d);
        }
        return y;
    }
    void reset() { xfmrState = 0.0f; }
    // process() over n samples in place, with the same result.
    void processBlock (float* x, int n);

    float halves (float x, float A) const { return pushPullHalves<float> (x, bias, asym, A); }
};

// Component values of a passive treble/middle/bass tone stack (ohms, farads).
struct ToneStackParts
{
    double R1 = 220e3;   // treble pot
    double R2 = 1e6;     // bass pot
    double R3 = 22e3;    // middle pot
    double R4 = 33e3;    // slope resistor
    double C1 = 470e-12;
    double C2 = 22e-9;
    double C3 = 22e-9;
};

extern const ToneStackParts kStack1992;
extern const ToneStackParts kStack1959;
extern const ToneStackParts kStack2203;
extern const ToneStackParts kStackSLO;
extern const ToneStackParts kStackTopBoost;
extern const ToneStackParts kStackAB763;
extern const ToneStackParts kStack5150;
extern const ToneStackParts kStackDual;

// Exact third-order analysis of the stack, discretised with the bilinear
// transform. Pot positions 0 to 1 (tapers applied by the caller); the eight
// coefficients are not normalised.
void toneStackCoefs (const ToneStackParts& parts, double treble, double mid, double bass,
                     double sampleRate, double* b, double* a);

struct SpeakerSpec
{
    float compression = 0.5f;   // depth of the power compression
    float excursion = 1.0f;     // drive of the low-band cone saturation
    float breakup = 1.6f;       // amount of the 1 to 4 kHz break-up term
};

SpeakerSpec speakerSpecFor (int cabinet);

// The speaker's own non-linearity: power compression from a mean-square
// envelope, cone excursion saturating the band below 150 Hz, and a cubic
// break-up term on the 1 to 4 kHz band.
struct SpeakerDrive
{
    int lastCabinet = -2;
    bool active = true;
    SpeakerSpec spec;
    float env = 0.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float c150 = 0.0f, c4k = 0.0f, c1k = 0.0f;
    float lp150 = 0.0f, lp4k = 0.0f, lp1k = 0.0f;

    void prepare (double sampleRate);
    void reset() { env = lp150 = lp4k = lp1k = 0.0f; }

    // Called at the start of every block; cabinet 12 (line out) has no speaker.
    void followCabinet (int cabinet)
    {
        if (cabinet == lastCabinet)
            return;
        lastCabinet = cabinet;
        active = cabinet != 12;
        spec = speakerSpecFor (cabinet);
    }

    float process (float y)
    {
        if (! active)
            return y;

        const float e = y * y;
        const float coef = e > env ? attackCoef : releaseCoef;
        env = coef * env + (1.0f - coef) * e;

        float g = 1.0f;
        if (env - 0.12f > 0.0f)
            g = 1.0f / std::sqrt ((env - 0.12f) * spec.compression + 1.0f);

        lp150 = c150 * lp150 + (1.0f - c150) * y;
        const float d = spec.excursion * lp150 + 0.1f;
        const float s = clip3 (d) - 0.099667996f;

        lp4k = c4k * lp4k + (1.0f - c4k) * y;
        lp1k = c1k * lp1k + (1.0f - c1k) * lp4k;
        const float band = lp4k - lp1k;

        return (s / spec.excursion - lp150 + y + 0.12f * spec.breakup * band * band * band / (band * band + 1.0f)) * g;
    }

    // process() over n samples in place, with the same result.
    void processBlock (float* y, int n);
};

// Positions of the five-way midrange switch, Hz.
constexpr double kMidFreqs[5] = { 220.0, 450.0, 800.0, 1600.0, 3000.0 };

} // namespace amp
