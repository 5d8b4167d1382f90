/*
 * Designs a direct-form section by copying a temporary Biquad's five coefficients, leaving the
 * held inputs and outputs as they were.
 */
#include "amp/pedals/DirectSection.h"

#include "amp/pedals/Section.h"

namespace amp
{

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

} // namespace amp
