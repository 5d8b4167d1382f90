#include "amp/Valve.h"

#include <algorithm>
#include <cmath>

namespace amp
{

namespace
{
    using T = TriodeCurve;

    double plateCurrent (double vgk, double vp)
    {
        const double v = std::max (vp, 0.001);
        double E = T::kp * (1.0 / T::mu + vgk / std::sqrt (T::kvb + v * v));
        if (E <= 40.0)
            E = std::log (1.0 + std::exp (E));
        const double E1 = (v / T::kp) * E;
        return E1 > 0.0 ? 2.0 * std::pow (E1, T::ex) / T::kg1 : 0.0;
    }

    // Plate voltage where the load line meets the plate curve (bisection).
    double plateVoltage (double vgk, double vk)
    {
        const double S = T::supply - vk;
        double lo = 0.0, hi = S;
        for (int i = 0; i < 60; ++i)
        {
            const double mid = (lo + hi) / 2.0;
            const double f = S - plateCurrent (vgk, mid) * T::Ra - mid;
            if (f > 0.0)
                lo = mid;
            else
                hi = mid;
        }
        return (lo + hi) / 2.0;
    }

    TriodeCurve buildCurve()
    {
        TriodeCurve t;

        // Self-bias: damped fixed point of Vk = Ip * Rk with the grid at 0 V.
        double vk = 1.0;
        for (int i = 0; i < 100; ++i)
        {
            const double S = T::supply - vk;
            const double vp = plateVoltage (-vk, vk);
            vk = 0.5 * vk + 0.5 * T::Rk * (S - vp) / T::Ra;
        }
        const double vp0 = plateVoltage (-vk, vk);
        t.restCathode = vk;
        t.restPlate = vp0;

        // The cathode is held at rest while the grid moves; grid conduction
        // keeps the grid within about 0.35 V above the cathode.
        auto h = [&] (double a)
        {
            double vgk = a * vk - vk;
            if (vgk > 0.0)
                vgk = 0.35 * std::tanh (vgk / 0.35);
            return vp0 - plateVoltage (vgk, vk);
        };

        const double slope = (h (0.0001) - h (-0.0001)) / 0.0002;
        const double p = h (20.0) / slope;
        const double m = h (-20.0) / slope;
        const double K = (12.0 / 7.0) / (p - m);

        for (int j = 0; j < TriodeCurve::size; ++j)
        {
            const float x = (float) j * 16.0f * (1.0f / 4096.0f) - 8.0f;
            t.c[(size_t) j] = (float) (K * h ((double) x / K) / slope);
        }
        return t;
    }

}

const TriodeCurve& triodeCurve()
{
    static const TriodeCurve curve = buildCurve();
    return curve;
}

// ---------------------------------------------------------------------------

void PushPullStage::configure (const PushPullSpec& spec)
{
    bias = spec.bias;
    asym = spec.asym;
    drive = spec.drive;

    // Find the clipping level that makes the stage reach 1 at an input of 8
    // with unit small-signal gain (in double: the slope is a small difference).
    const double b = bias, k = asym;
    double A = 1.0, g = 1.0;
    for (int i = 0; i < 8; ++i)
    {
        const double slope = (pushPullHalves (0.001, b, k, A) - pushPullHalves (-0.001, b, k, A)) / 0.002;
        g = 1.0 / slope;
        const double N = (pushPullHalves (8.0, b, k, A) - pushPullHalves (0.0, b, k, A)) * g;
        A = A / std::max (N, 0.05);
    }
    level = (float) A;
    gain = (float) g;
    restOut = halves (0.0f, level);
}

// ---------------------------------------------------------------------------

const ToneStackParts kStack1992     { 220e3, 1e6,   25e3,  56e3,  250e-12, 22e-9,  22e-9 };
const ToneStackParts kStack1959     { 220e3, 1e6,   25e3,  33e3,  500e-12, 22e-9,  22e-9 };
const ToneStackParts kStack2203     { 220e3, 1e6,   25e3,  33e3,  470e-12, 22e-9,  22e-9 };
const ToneStackParts kStackSLO      { 250e3, 1e6,   25e3,  47e3,  470e-12, 22e-9,  22e-9 };
const ToneStackParts kStackTopBoost { 1e6,   1e6,   10e3,  100e3, 50e-12,  22e-9,  22e-9 };
const ToneStackParts kStackAB763    { 250e3, 250e3, 6.8e3, 100e3, 250e-12, 100e-9, 47e-9 };
const ToneStackParts kStack5150     { 250e3, 1e6,   25e3,  47e3,  470e-12, 22e-9,  22e-9 };
const ToneStackParts kStackDual     { 250e3, 250e3, 25e3,  47e3,  500e-12, 22e-9,  22e-9 };

void toneStackCoefs (const ToneStackParts& p, double t, double m, double l, double fs, double* b, double* a)
{
    const double R1 = p.R1, R2 = p.R2, R3 = p.R3, R4 = p.R4, C1 = p.C1, C2 = p.C2, C3 = p.C3;
    const double m2 = m * m;

    const double b1 = t * C1 * R1 + m * C3 * R3 + l * (C1 * R2 + C2 * R2) + (C1 * R3 + C2 * R3);
    const double b2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4)
                    - m2 * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + m * (C1 * C3 * R1 * R3 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4)
                    + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3)
                    + (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    const double b3 = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4)
                    - m2 * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
                    + m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
                    + t * C1 * C2 * C3 * R1 * R3 * R4
                    - t * m * C1 * C2 * C3 * R1 * R3 * R4
                    + t * l * C1 * C2 * C3 * R1 * R2 * R4;
    const double a1 = (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 * R2 + C2 * R2);
    const double a2 = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3)
                    - m2 * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * (C1 * C3 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C2 * C3 * R2 * R4)
                    + (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4
                       + C1 * C2 * R1 * R3 + C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
    const double a3 = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4)
                    - m2 * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
                    + m * (C1 * C2 * C3 * R3 * R3 * R4 + C1 * C2 * C3 * R1 * R3 * R3 - C1 * C2 * C3 * R1 * R3 * R4)
                    + l * C1 * C2 * C3 * R1 * R2 * R4
                    + C1 * C2 * C3 * R1 * R3 * R4;

    const double c = 2.0 * fs, c2 = c * c, c3 = c2 * c;
    b[0] = -b1 * c - b2 * c2 - b3 * c3;
    b[1] = -b1 * c + b2 * c2 + 3.0 * b3 * c3;
    b[2] = b1 * c + b2 * c2 - 3.0 * b3 * c3;
    b[3] = b1 * c - b2 * c2 + b3 * c3;
    a[0] = -1.0 - a1 * c - a2 * c2 - a3 * c3;
    a[1] = -3.0 - a1 * c + a2 * c2 + 3.0 * a3 * c3;
    a[2] = -3.0 + a1 * c + a2 * c2 - 3.0 * a3 * c3;
    a[3] = -1.0 + a1 * c - a2 * c2 + a3 * c3;
}

// ---------------------------------------------------------------------------

SpeakerSpec speakerSpecFor (int cabinet)
{
    static constexpr SpeakerSpec table[11] = {
        { 1.0f, 0.8f, 1.5f },
        { 1.6f, 1.1f, 2.5f },
        { 0.3f, 0.5f, 1.0f },
        { 0.7f, 0.6f, 1.8f },
        { 0.5f, 0.5f, 1.6f },
        { 1.0f, 0.7f, 2.0f },
        { 0.4f, 0.7f, 1.0f },
        { 0.5f, 0.6f, 1.4f },
        { 0.4f, 0.8f, 0.8f },
        { 0.7f, 0.9f, 1.2f },
        { 0.6f, 0.6f, 0.8f },
    };
    if (cabinet < 0 || cabinet > 10)
        return table[4];
    return table[cabinet];
}

void SpeakerDrive::prepare (double sampleRate)
{
    attackCoef = (float) std::exp (-1.0 / (0.03 * sampleRate));
    releaseCoef = (float) std::exp (-1.0 / (0.4 * sampleRate));
    c150 = (float) std::exp (-2.0 * M_PI * 150.0 / sampleRate);
    c4k = (float) std::exp (-2.0 * M_PI * 4000.0 / sampleRate);
    c1k = (float) std::exp (-2.0 * M_PI * 1000.0 / sampleRate);
    lastCabinet = -2;
    reset();
}

} // namespace amp
