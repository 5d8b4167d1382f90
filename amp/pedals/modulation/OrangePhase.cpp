#include "amp/pedals/modulation/OrangePhase.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/modulation/ModulationParts.h"

#include <algorithm>
#include <iterator>

namespace amp
{

template <> void OrangePhase::reset()
{
    std::fill (std::begin (stages), std::end (stages), 0.0f);
    coefficient = 0.0f;
    setStep (coefficient);
    feedbackState = 0.0f;
    counter = 0;
}

template <> void OrangePhase::update()
{
    increment = 0.1 * std::pow (80.0, (double) speed / 10.0) / sampleRate;
}

template <> void OrangePhase::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    update();
    reset();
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
inline bool OrangePhaseCircuit::advanceSweep (float& tri) noexcept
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
inline void OrangePhaseCircuit::setStep (float a) noexcept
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

inline float OrangePhaseCircuit::phased (float x) noexcept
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

template <> float OrangePhase::process (float x)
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
template <> inline void OrangePhase::runBlock (float* samples, int n)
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

template class PedalOf<OrangePhaseCircuit, Blocks::inRuns>;

} // namespace amp
