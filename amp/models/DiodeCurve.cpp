#include "amp/models/DiodeCurve.h"

namespace amp
{

namespace
{
    // The constants as the direct form rounds them to float.
    const double drive = (double) 1.6f;
    const double power = (double) 0.2857143f;

    double slope (double c)
    {
        const double k = drive * c;
        const double g = 1.0 + std::pow (k, 3.5);
        return std::pow (g, -power) - power * 3.5 * std::pow (k, 3.5) * std::pow (g, -power - 1.0);
    }

    DiodeCurve build()
    {
        DiodeCurve curve;
        const double h = 1.0 / DiodeCurve::perUnit;
        for (int j = 0; j < DiodeCurve::pieces; ++j)
        {
            // Hermite cubic through both ends' values and slopes.
            const double a = j * h, b = a + h;
            const double f0 = diodeCurveExact (a), f1 = diodeCurveExact (b);
            const double d0 = slope (a) * h, d1 = slope (b) * h;
            curve.piece[(size_t) j] = { (float) f0, (float) d0, (float) (3.0 * (f1 - f0) - 2.0 * d0 - d1),
                                        (float) (2.0 * (f0 - f1) + d0 + d1) };
        }
        return curve;
    }
}

double diodeCurveExact (double c)
{
    const double k = drive * std::abs (c);
    return c * std::pow (1.0 + std::pow (k, 3.5), -power);
}

const DiodeCurve& diodeCurve()
{
    static const DiodeCurve curve = build();
    return curve;
}

} // namespace amp
