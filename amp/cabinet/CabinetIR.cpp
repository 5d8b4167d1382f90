#include "amp/cabinet/CabinetIR.h"

#include <cmath>

namespace amp
{

int cabinetIRLength (double sampleRate)
{
    const int minimum = (int) std::ceil (0.02 * sampleRate);
    int length = 1;
    while (length < minimum)
        length <<= 1;
    return length;
}

// Neutral until the synthesis is built: a unit impulse of the final length.
std::vector<float> makeCabinetIR (int, double sampleRate)
{
    std::vector<float> h ((size_t) cabinetIRLength (sampleRate), 0.0f);
    h[0] = 1.0f;
    return h;
}

} // namespace amp
