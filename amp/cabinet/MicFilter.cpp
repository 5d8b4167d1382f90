#include "amp/cabinet/MicFilter.h"

#include "amp/pedals/Section.h"

#include <cmath>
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
