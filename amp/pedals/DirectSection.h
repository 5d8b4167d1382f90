#pragma once

#include "common/Nonblocking.h"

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

} // namespace amp
