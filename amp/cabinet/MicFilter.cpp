#include "amp/cabinet/MicFilter.h"

#include "amp/pedals/Section.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace amp
{

namespace
{
    struct Voicing
    {
        double peak6Hz, peak6Q, peak6Db;
        double peak8Hz, peak8Q, peak8Db;
        double airDb;
        double shelfHz, shelfDb;
        double level;
    };

    constexpr Voicing dynamicVoicing { 6000, 1, 0, 4000, 1, 0, 0, 100, 0, 0 };
    constexpr Voicing ribbonVoicing { 7080, 0.51, -5.6, 3580, 3, 0.7, 8.2, 63, 8.5, -1.3 };
    constexpr Voicing condenserVoicing { 6280, 3, -3.4, 4000, 0.84, -2.5, 10, 90, 5.8, -0.9 };
}

void MicFilter::configure (const MicSettings& s, bool force) noexcept
{
    if (! force && s.type == settings.type && s.position == settings.position && s.distance == settings.distance)
        return;

    settings = s;

    // Towards the centre of the cap the presence rises; towards the edge of
    // the cone the top end falls away (off-axis).
    const double neutralPosition = (double) 0.3f;
    const double position = s.position;
    double c = 0.0, e = 0.0;
    if (position < neutralPosition)
        c = (neutralPosition - position) / neutralPosition;
    else if (position > neutralPosition)
        e = (position - neutralPosition) / (1.0 - neutralPosition);

    double lowpassHz = 20000.0;
    lowpassOn = false;
    if (e > 0.0)
    {
        lowpassHz = 18000.0 * std::pow (0.2777777777777778, e);
        lowpassOn = lowpassHz < 19000.0;
    }

    // Close up the proximity effect lifts the bass; further away the bass
    // and the air fall.
    const double neutralDistance = (double) 0.1f;
    const double distance = s.distance;
    double f = 0.0, proximity = 0.0;
    if (distance < neutralDistance)
        proximity = 2.5 * (neutralDistance - distance) / neutralDistance;
    else if (distance > neutralDistance)
    {
        f = (distance - neutralDistance) / (1.0 - neutralDistance);
        proximity = -5.0 * f;
    }
    if (s.type == 1 && proximity > 0.0)
        proximity *= 1.6;

    const Voicing& v = s.type == 1 ? ribbonVoicing : s.type == 2 ? condenserVoicing : dynamicVoicing;

    designSection (sections[0], Biquad::LowShelf, sampleRate, 180.0, 0.0, proximity);
    designSection (sections[1], Biquad::Peak, sampleRate, 300.0, 0.8, 1.5 * e);
    designSection (sections[2], Biquad::Peak, sampleRate, 4500.0, 1.2, 2.0 * c - 3.0 * e);
    designSection (sections[3], Biquad::HighShelf, sampleRate, 3500.0, 0.0, 3.5 * c - 6.0 * e);
    designSection (sections[4], Biquad::HighShelf, sampleRate, 7000.0, 0.0, -3.0 * f);
    designSection (sections[5], Biquad::HighShelf, sampleRate, 14000.0, 0.0, v.airDb);
    designSection (sections[6], Biquad::Peak, sampleRate, v.peak6Hz, v.peak6Q, v.peak6Db);
    designSection (sections[7], Biquad::LowPass, sampleRate, lowpassHz, -3.0, 0.0);
    designSection (sections[8], Biquad::Peak, sampleRate, v.peak8Hz, v.peak8Q, v.peak8Db);
    designSection (sections[9], Biquad::LowShelf, sampleRate, v.shelfHz, 0.0, v.shelfDb);

    gain = (float) std::pow (10.0, -0.8 * (2.3 * c - 2.7 * e - 0.4 * f + v.level) / 20.0);

    // A section at 0 dB designs to b0 = 1, b1 = a1, b2 = a2: with a clear
    // state it passes its input unchanged and its state stays clear, so most
    // of a neutral microphone's sections cost nothing.
    for (int i = 0; i < 10; ++i)
    {
        const Biquad& b = sections[i];
        passThrough[i] = b.b0 == 1.0 && b.b1 == b.a1 && b.b2 == b.a2;
    }
}

void MicFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    configure (settings, true);
    reset();
}

void MicFilter::reset() noexcept
{
    for (auto& s : sections)
        s.reset();
}

float MicFilter::process (float x) noexcept
{
    float v = x;
    for (int i = 0; i < 10; ++i)
    {
        Biquad& b = sections[i];
        if (i == 7 ? ! lowpassOn : passThrough[i] && b.s1 == 0.0 && b.s2 == 0.0)
            continue;
        v = runSection (b, v);
    }
    return v * gain;
}

namespace
{
    // Up to four sections in series over a block, their coefficients and
    // states in locals: the arithmetic of runSection, section by section.
    template <int K>
    void runSeries (Biquad* const* section, float* x, int n) noexcept
    {
        constexpr auto sections = static_cast<std::size_t> (K);
        double b0[sections], b1[sections], b2[sections], a1[sections], a2[sections], s1[sections], s2[sections];
        for (int k = 0; k < K; ++k)
        {
            const Biquad& b = *section[k];
            b0[k] = b.b0; b1[k] = b.b1; b2[k] = b.b2; a1[k] = b.a1; a2[k] = b.a2; s1[k] = b.s1; s2[k] = b.s2;
        }
        for (int i = 0; i < n; ++i)
        {
            float v = x[i];
            for (int k = 0; k < K; ++k)
            {
                const double in = (double) v;
                const double y = b0[k] * in + s1[k];
                s1[k] = b1[k] * in - a1[k] * y + s2[k];
                s2[k] = b2[k] * in - a2[k] * y;
                v = (float) y;
            }
            x[i] = v;
        }
        for (int k = 0; k < K; ++k)
        {
            section[k]->s1 = s1[k];
            section[k]->s2 = s2[k];
        }
    }
}

void MicFilter::processBlock (float* x, int n) noexcept
{
    if (n < 1)
        return;
    // A flat section with a clear state keeps it clear whatever it is fed
    // (its state moves only by its own last state), so what skips it on the
    // first sample skips it on every one.
    Biquad* active[10];
    int count = 0;
    for (int i = 0; i < 10; ++i)
    {
        Biquad& b = sections[i];
        if (! (i == 7 ? ! lowpassOn : passThrough[i] && b.s1 == 0.0 && b.s2 == 0.0))
            active[count++] = &b;
    }
    for (int k = 0; k < count;)
    {
        const int left = count - k;
        if (left >= 4) { runSeries<4> (active + k, x, n); k += 4; }
        else if (left == 3) { runSeries<3> (active + k, x, n); k += 3; }
        else if (left == 2) { runSeries<2> (active + k, x, n); k += 2; }
        else { runSeries<1> (active + k, x, n); k += 1; }
    }
    const float g = gain;
    for (int i = 0; i < n; ++i)
        x[i] *= g;
}

bool MicFilter::sameAs (const MicFilter& other) const noexcept
{
    if (lowpassOn != other.lowpassOn || gain != other.gain)
        return false;
    for (int i = 0; i < 10; ++i)
    {
        const Biquad& a = sections[i];
        const Biquad& b = other.sections[i];
        if (a.b0 != b.b0 || a.b1 != b.b1 || a.b2 != b.b2 || a.a1 != b.a1 || a.a2 != b.a2
            || std::memcmp (&a.s1, &b.s1, sizeof a.s1) != 0 || std::memcmp (&a.s2, &b.s2, sizeof a.s2) != 0)
            return false;
    }
    return true;
}

} // namespace amp
