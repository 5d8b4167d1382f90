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

    void reset() { s1 = s2 = 0.0; }
};

} // namespace amp
