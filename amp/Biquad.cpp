/*
 * Turns a section's settings into the coefficients that its per-sample methods run on. Each filter
 * type fills unnormalised local terms, which are then divided by a0 and used to derive the pair
 * that step() needs. Changing a setting has no effect until design() runs again.
 */
#include "amp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace amp
{

void Biquad::design()
{
    // Held just below Nyquist, so that high corners stay stable at any rate.
    const double f = std::min (freq, sampleRate * 0.5 * 0.999);
    const double w = 2.0 * M_PI * f / sampleRate;
    const double sn = std::sin (w);
    const double cs = std::cos (w);
    // The square root of the linear gain, hence 40 and not 20: 12 dB gives A near 2, and a peak
    // reaches A * A, near 4, at its centre.
    const double A = std::pow (10.0, gainDb / 40.0);

    // The unsigned cast sends negative types here too. Old state drains out within two samples.
    if ((unsigned) type > 4u)
    {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = k1 = k2 = 0.0;
        return;
    }

    double nb0 = 1.0, nb1 = 0.0, nb2 = 0.0, a0 = 1.0, na1 = 0.0, na2 = 0.0;

    switch (type)
    {
        case LowPass:
        case HighPass:
        {
            // q is in dB here, so 0 gives a factor of 1 and negative values are valid.
            const double alpha = sn / (2.0 * std::pow (10.0, q / 20.0));
            if (type == LowPass)
            {
                nb0 = (1.0 - cs) / 2.0;
                nb1 = 1.0 - cs;
                nb2 = (1.0 - cs) / 2.0;
            }
            else
            {
                nb0 = (1.0 + cs) / 2.0;
                nb1 = -(1.0 + cs);
                nb2 = (1.0 + cs) / 2.0;
            }
            a0 = 1.0 + alpha;
            na1 = -2.0 * cs;
            na2 = 1.0 - alpha;
            break;
        }
        case Peak:
        {
            // q divides directly here, so it must be above zero. At 0 dB A is 1 and numerator
            // equals denominator.
            const double alpha = sn / (2.0 * q);
            nb0 = 1.0 + alpha * A;
            nb1 = -2.0 * cs;
            nb2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            na1 = -2.0 * cs;
            na2 = 1.0 - alpha / A;
            break;
        }
        case LowShelf:
        case HighShelf:
        {
            // Shelf slope fixed at 1.
            const double alpha = sn / 2.0 * std::sqrt (2.0);
            const double sa = 2.0 * std::sqrt (A) * alpha;
            if (type == LowShelf)
            {
                nb0 = A * ((A + 1.0) - (A - 1.0) * cs + sa);
                nb1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs);
                nb2 = A * ((A + 1.0) - (A - 1.0) * cs - sa);
                a0 = (A + 1.0) + (A - 1.0) * cs + sa;
                na1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs);
                na2 = (A + 1.0) + (A - 1.0) * cs - sa;
            }
            else
            {
                nb0 = A * ((A + 1.0) + (A - 1.0) * cs + sa);
                nb1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs);
                nb2 = A * ((A + 1.0) + (A - 1.0) * cs - sa);
                a0 = (A + 1.0) - (A - 1.0) * cs + sa;
                na1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
                na2 = (A + 1.0) - (A - 1.0) * cs - sa;
            }
            break;
        }
    }

    // The recursion has no a0 term, so everything is scaled to make it 1.
    b0 = nb0 / a0;
    b1 = nb1 / a0;
    b2 = nb2 / a0;
    a1 = na1 / a0;
    a2 = na2 / a0;
    // Taken from the normalised values, so these come last; stale ones would make step() differ
    // from process().
    k1 = b1 - a1 * b0;
    k2 = b2 - a2 * b0;
}

} // namespace amp
