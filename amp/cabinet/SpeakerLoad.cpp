#include "amp/cabinet/SpeakerLoad.h"

#include "amp/pedals/Section.h"

#include <cmath>
#include <complex>
#include <cstring>

namespace amp
{

namespace
{
    // The speaker of each cabinet index: resonance frequency and sharpness,
    // and how far the impedance rises at the resonance (R) and from the voice
    // coil (V) relative to the nominal impedance.
    struct Speaker
    {
        float resonanceHz, resonanceQ, resonanceRise, voiceCoilRise;
    };

    constexpr Speaker speakers[] {
        { 85.0f, 4.0f, 5.0f, 2.8f },
        { 80.0f, 4.0f, 4.5f, 3.0f },
        { 75.0f, 3.5f, 4.0f, 2.5f },
        { 100.0f, 3.0f, 4.5f, 2.5f },
        { 95.0f, 3.0f, 4.5f, 2.4f },
        { 95.0f, 3.0f, 4.5f, 2.4f },
        { 60.0f, 2.5f, 3.5f, 2.0f },
        { 75.0f, 3.0f, 4.0f, 2.3f },
        { 65.0f, 2.5f, 3.5f, 1.8f },
        { 70.0f, 3.5f, 4.5f, 2.6f },
        { 45.0f, 3.0f, 4.0f, 2.8f },
        { 105.0f, 3.0f, 4.0f, 2.5f }, // any other cabinet: one generic speaker
    };

    double magnitudeAt (const Biquad& b, double freq, double sampleRate)
    {
        const double w = 2.0 * M_PI * freq / sampleRate;
        const std::complex<double> z1 = std::polar (1.0, -w);
        const std::complex<double> z2 = z1 * z1;
        return std::abs ((b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2));
    }

    bool sectionsAgree (const Biquad& a, const Biquad& b) noexcept
    {
        const double x[] = { a.b0, a.b1, a.b2, a.a1, a.a2, a.s1, a.s2 };
        const double y[] = { b.b0, b.b1, b.b2, b.a1, b.a2, b.s1, b.s2 };
        return std::memcmp (x, y, sizeof x) == 0;
    }

    // Whether two loads give one output for one input: the same design,
    // gain and state, to the bit.
    bool loadsAgree (const SpeakerLoad& a, const SpeakerLoad& b) noexcept
    {
        return std::memcmp (&a.gain, &b.gain, sizeof a.gain) == 0 && sectionsAgree (a.peak, b.peak)
               && sectionsAgree (a.shelf, b.shelf);
    }
}

void SpeakerLoad::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    configured = false;
    peak.reset();
    shelf.reset();
}

bool SpeakerLoad::configure (float newDamping, int newCabinet) noexcept
{
    if (configured && newDamping == damping && newCabinet == cabinet)
        return active;

    configured = true;
    cabinet = newCabinet;
    damping = newDamping;

    if (! (newDamping > 0.0f))
    {
        active = false;
        return false;
    }

    active = true;
    const auto& s = speakers[(newCabinet >= 0 && newCabinet <= 10) ? newCabinet : 11];

    // With source impedance a = 1 / damping in units of the nominal load, the
    // voltage across a rising impedance Z grows by Z (1 + a) / (Z + a).
    const float a = 1.0f / newDamping;
    const float h = 1.0f / (a + 1.0f);
    const float peakDb = 20.0f * std::log10 (s.resonanceRise / (a + s.resonanceRise) / h);
    const float shelfDb = 20.0f * std::log10 (s.voiceCoilRise / (a + s.voiceCoilRise) / h);
    designSection (peak, Biquad::Peak, sampleRate, (double) s.resonanceHz, (double) s.resonanceQ, (double) peakDb);
    designSection (shelf, Biquad::HighShelf, sampleRate, 3000.0, 0.5, (double) shelfDb);

    double sum = 0.0;
    double f = 80.0;
    for (int i = 0; i < 89; ++i, f *= 1.05)
    {
        const double m = magnitudeAt (peak, f, sampleRate) * magnitudeAt (shelf, f, sampleRate);
        sum += m * m;
    }
    gain = (float) (1.0 / std::sqrt (sum / 89.0));

    peak.reset();
    shelf.reset();
    return true;
}

float SpeakerLoad::process (float x) noexcept
{
    return runSection (shelf, runSection (peak, x)) * gain;
}

void SpeakerLoad::processPair (SpeakerLoad& leftLoad, SpeakerLoad& rightLoad, float* left, float* right, int n) noexcept
{
    if (std::memcmp (left, right, sizeof (float) * (size_t) n) == 0 && loadsAgree (leftLoad, rightLoad))
    {
        for (int i = 0; i < n; ++i)
            left[i] = leftLoad.process (left[i]);
        std::memcpy (right, left, sizeof (float) * (size_t) n);
        rightLoad.peak = leftLoad.peak;
        rightLoad.shelf = leftLoad.shelf;
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        left[i] = leftLoad.process (left[i]);
        right[i] = rightLoad.process (right[i]);
    }
}

} // namespace amp
