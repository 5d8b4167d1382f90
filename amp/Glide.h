#pragma once

#include <cmath>

namespace amp
{

// A one-pole glide of a gain, mix weight, filter gain or frequency, or pot
// position toward its target, so that knob moves and channel switches do not
// click. Gains step per sample; filter settings step once per sub-block.
struct Glide
{
    float coef = 0.0f;
    float target = 0.0f;
    float value = 0.0f;

    // coef for a time constant in seconds at the given rate.
    void setTime (double seconds, double rate) { coef = (float) std::exp (-1.0 / (seconds * rate)); }

    // At rest the step would give the value itself (target + 0 coef); taken
    // as it is, a loop whose gains rest no longer waits on the recursion.
    float step()
    {
        if (value == target)
            return value;
        value = target + (value - target) * coef;
        return value;
    }

    // n per-sample steps at once. A glide at rest stays where it is without
    // the power, which every sub-block of every resting glide would take.
    float advance (int n)
    {
        if (value == target)
            return value;
        value = target + (value - target) * std::pow (coef, (float) n);
        return value;
    }

    void snap() { value = target; }
};

} // namespace amp
