#pragma once

namespace amp
{

// One second-order IIR section in transposed direct form II, with its own
// designer. Coefficients and state are doubles so that low corners stay
// accurate at 4x oversampled rates. A section passes its input unchanged
// until its first design().
struct Biquad
{
    enum Type : int { LowPass = 0, HighPass = 1, Peak = 2, HighShelf = 3, LowShelf = 4 };

    Type type = LowPass;
    double sampleRate = 48000.0;
    double freq = 1000.0;
    double q = 0.7;      // LowPass/HighPass: resonance in dB at the corner; Peak: quality factor; shelves: unused
    double gainDb = 0.0; // Peak and shelves

    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;
    // b1 - a1 b0 and b2 - a2 b0, which design() keeps beside the rest: see step().
    double k1 = 0.0, k2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    // Recomputes the coefficients; keeps the state, so a running section can
    // be redesigned without a click. Any type outside the five designs a
    // pass-through.
    void design();

    double process (double x)
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // process() with the output's share of the state taken apart: the output
    // is b0 x + s1, so the next state needs s1 only through a1 s1 and a2 s1.
    // A sample then waits on one product and one sum of the last instead of
    // four steps, and the section's samples follow each other twice as
    // fast. The same filter; the last bits of the double state differ.
    double step (double x)
    {
        const double y = b0 * x + s1;
        const double next = (k1 * x + s2) - a1 * s1;
        s2 = k2 * x - a2 * s1;
        s1 = next;
        return y;
    }

    void reset() { s1 = s2 = 0.0; }
};

} // namespace amp
