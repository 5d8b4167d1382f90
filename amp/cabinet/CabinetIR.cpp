#include "amp/cabinet/CabinetIR.h"

#include "amp/cabinet/Cabinet.h"
#include "nam/Linear.h"
#include "nam/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <complex>
#include <mutex>
#include <random>

namespace amp
{

namespace
{
    using Complex = std::complex<float>;

    // How a real cabinet departs from its smooth filter chain: `count` narrow
    // cone resonances and dips between fLow and fHigh, an early reflection
    // from the baffle edge and a later, duller one from the back panel or the
    // floor. The seed fixes the resonances, so every run gives one response.
    struct Character
    {
        int count;
        float fLow, fHigh, gMin, gMax, qMin, qMax;
        float delay1Ms, gain1, delay2Ms, gain2, lowpass2Hz;
        std::uint32_t seed;
    };

    constexpr Character characters[] {
        { 10, 1500, 6500, 1.5f, 4, 4, 10, 0, 0, 3.2f, -0.09f, 1200, 6930 },
        { 12, 1400, 6500, 2, 4.5f, 6, 14, 0.1f, 0.12f, 3.6f, -0.08f, 1200, 10780 },
        { 8, 1500, 7000, 1, 2.5f, 4, 8, 0.08f, 0.1f, 3.4f, -0.07f, 1200, 11294 },
        { 14, 1400, 5500, 1.5f, 4.5f, 5, 11, 0.11f, 0.13f, 0.8f, 0.2f, 1500, 11056 },
        { 16, 1300, 6000, 1.5f, 5, 5, 12, 0.12f, 0.15f, 1, 0.22f, 1500, 18962 },
        { 12, 1200, 5000, 1.5f, 3.5f, 4, 9, 0.12f, 0.15f, 1, 0.2f, 1500, 19237 },
        { 12, 600, 4000, 2, 4, 5, 10, 0.2f, 0.2f, 0.9f, 0.2f, 800, 35344 },
        { 10, 800, 4000, 1.5f, 3.5f, 4, 9, 0.12f, 0.15f, 1, 0.2f, 1100, 19218 },
        { 10, 700, 4500, 1.5f, 3.5f, 4, 9, 0.15f, 0.18f, 0.8f, 0.18f, 1000, 16650 },
        { 8, 500, 3000, 1.5f, 3.5f, 3, 7, 0, 0, 1, 0.2f, 900, 7957 },
        { 6, 400, 2500, 1.5f, 3, 3, 6, 0, 0, 1.1f, 0.18f, 700, 7960 },
    };

    struct Resonance
    {
        float freq, q, gainDb;
    };

    // One uniform number in [0, 1) from one 32-bit draw.
    float uniform (std::mt19937& rng)
    {
        const float u = (float) rng() * 2.3283064365386963e-10f;
        return u < 1.0f ? u : 0.99999994f;
    }

    // Mean power over a third of an octave around every bin (a sixth of an
    // octave each side); the DC bin takes no part.
    std::vector<double> thirdOctaveSmooth (const std::vector<double>& p)
    {
        const int k = (int) p.size();
        std::vector<double> prefix ((size_t) k + 1, 0.0);
        for (int j = 0; j < k; ++j)
            prefix[(size_t) j + 1] = prefix[(size_t) j] + p[(size_t) j];

        constexpr double sixthOctave = 1.122462048309373;
        std::vector<double> out ((size_t) k);
        for (int c = 0; c < k; ++c)
        {
            int lo = (int) (c / sixthOctave);
            if (lo == 0)
                lo = 1;
            const int hi = std::max (lo, (int) std::ceil (c * sixthOctave));
            out[(size_t) c] = hi < k - 1 ? (prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1)
                                         : (prefix[(size_t) k] - prefix[(size_t) lo]) / (k - lo);
        }
        return out;
    }

    struct Synthesis
    {
        Synthesis (int irLength, double rate, const Character& ch)
            : length (irLength), size (4 * irLength), sampleRate (rate), character (ch),
              fft (size), samples ((size_t) size), bins ((size_t) size / 2 + 1)
        {
        }

        // The transform leaves its round trip unscaled: the inverse divides.
        void forward() { fft.forward (samples.data(), bins.data()); }
        void inverse()
        {
            fft.inverse (bins.data(), samples.data());
            const float scale = 1.0f / (float) size;
            for (auto& s : samples)
                s *= scale;
        }

        // Power spectrum (bins 0..N/2) of a response zero-padded to N.
        std::vector<double> powerOf (const std::vector<float>& h)
        {
            std::fill (samples.begin(), samples.end(), 0.0f);
            std::copy (h.begin(), h.end(), samples.begin());
            forward();
            std::vector<double> p (bins.size());
            for (size_t k = 0; k < p.size(); ++k)
                p[k] = (double) std::norm (bins[k]);
            return p;
        }

        // The minimum-phase response of a log-magnitude spectrum (folded real
        // cepstrum), with the two reflections added and the tail faded.
        std::vector<float> minimumPhase (const std::vector<float>& logMagnitude)
        {
            const int half = size / 2;
            for (int k = 0; k <= half; ++k)
                bins[(size_t) k] = logMagnitude[(size_t) k];

            inverse(); // real cepstrum
            if (size > 3)
            {
                for (int k = 1; k < half; ++k)
                    samples[(size_t) k] *= 2.0f;
                for (int k = half + 1; k < size; ++k)
                    samples[(size_t) k] = 0.0f;
            }
            forward();
            for (auto& bin : bins)
                bin = std::exp (bin);
            inverse();

            std::vector<float> h (samples.begin(), samples.begin() + length);

            addReflection (h, h, character.delay1Ms, character.gain1);

            if (character.gain2 != 0.0f && character.delay2Ms > 0.0f)
            {
                const float a = character.lowpass2Hz > 0.0f
                                    ? (float) std::exp (-2.0 * M_PI * (double) character.lowpass2Hz / sampleRate)
                                    : 0.0f;
                std::vector<float> dull (h.size());
                float y = 0.0f;
                for (size_t k = 0; k < h.size(); ++k)
                {
                    y = a * y + (1.0f - a) * h[k];
                    dull[k] = y;
                }
                addReflection (h, dull, character.delay2Ms, character.gain2);
            }

            if (length > 3)
            {
                const int q = length / 4;
                for (int k = 0; k < q; ++k)
                    h[(size_t) (length - q + k)] *= 0.5f * (1.0f + std::cos ((float) M_PI * (float) k / (float) q));
            }
            return h;
        }

        // Adds a copy of `source` (taken before any change), delayed by a
        // fractional number of samples, into h.
        void addReflection (std::vector<float>& h, const std::vector<float>& source, float delayMs, float gain) const
        {
            if (gain == 0.0f || ! (delayMs > 0.0f))
                return;
            const std::vector<float> s = source;
            const double delay = (double) delayMs * 0.001 * sampleRate;
            const int d = (int) delay;
            const float f = (float) (delay - d);
            for (int k = 0; k < length; ++k)
            {
                if (d + k < length)
                    h[(size_t) (d + k)] += (1.0f - f) * gain * s[(size_t) k];
                if (d + k + 1 < length)
                    h[(size_t) (d + k + 1)] += f * gain * s[(size_t) k];
            }
        }

        const int length, size;
        const double sampleRate;
        const Character& character;
        nam::RealFft fft;
        nam::AlignedFloats samples;
        std::vector<Complex, nam::AlignedAllocator<Complex, 32>> bins;
    };

    float resonanceCurve (const std::vector<Resonance>& resonances, float f)
    {
        float r = 0.0f;
        for (const auto& res : resonances)
        {
            const float t = res.q * (f / res.freq - res.freq / f);
            r += res.gainDb / (1.0f + t * t);
        }
        return r;
    }

    // 1 inside the resonance band, with raised-cosine edges a third of an
    // octave wide at either end.
    float bandWeight (const Character& ch, float f)
    {
        constexpr float third = 1.0f / 3.0f;
        const float lo = std::log2 (f / ch.fLow);
        const float hi = std::log2 (ch.fHigh / f);
        float w = lo <= 0.0f ? 0.0f : lo >= third ? 1.0f : 0.5f - 0.5f * std::cos ((float) M_PI * lo / third);
        if (hi <= 0.0f)
            w *= 0.0f;
        else if (hi < third)
            w *= 0.5f - 0.5f * std::cos ((float) M_PI * hi / third);
        return w;
    }
}

int cabinetIRLength (double sampleRate)
{
    const int minimum = (int) std::ceil (0.02 * sampleRate);
    int length = 1;
    while (length < minimum)
        length <<= 1;
    return length;
}

namespace
{
std::vector<float> synthesise (int type, double sampleRate)
{
    const Character& ch = characters[(type >= 1 && type <= 10) ? type : 0];
    const int length = cabinetIRLength (sampleRate);
    Synthesis syn (length, sampleRate, ch);
    const int size = syn.size, half = size / 2;

    // The smooth response of the cabinet's filter chain.
    Cabinet chain;
    chain.prepare (sampleRate);
    chain.setType (type);
    // The smooth chain falls far below its peak at the top of the band, where
    // its spectrum's bins hold only the transform's rounding; their logarithms
    // then set the minimum phase of the whole response, so a transform that
    // rounds otherwise moves a dark cabinet's response by up to -72 dB of its
    // level. This one spectrum is made by the transform the responses were
    // tuned with, the framework's; the rest take the faster real transform
    // (the responses stay within -85 dB of their earlier samples).
    std::vector<Complex> impulse ((size_t) size), chainSpectrum ((size_t) size);
    for (int i = 0; i < size; ++i)
        impulse[(size_t) i] = chain.process (i == 0 ? 1.0f : 0.0f);
    juce::dsp::FFT (juce::roundToInt (std::log2 ((double) size))).perform (impulse.data(), chainSpectrum.data(), false);

    std::vector<float> magnitude ((size_t) half + 1);
    for (int k = 0; k <= half; ++k)
        magnitude[(size_t) k] = std::max (std::abs (chainSpectrum[(size_t) k]), 1e-7f);

    // One resonance in each of `count` equal log-spaced parts of the band.
    std::mt19937 rng (ch.seed);
    std::vector<Resonance> resonances;
    for (int i = 0; i < ch.count; ++i)
    {
        const float u1 = uniform (rng), u2 = uniform (rng), u3 = uniform (rng), u4 = uniform (rng);
        Resonance r;
        r.freq = ch.fLow * std::pow (ch.fHigh / ch.fLow, (u1 + (float) i) / (float) ch.count);
        r.q = ch.qMin + u2 * (ch.qMax - ch.qMin);
        r.gainDb = (ch.gMin + u4 * (ch.gMax - ch.gMin)) * (u3 < 0.55f ? 1.0f : -1.0f);
        resonances.push_back (r);
    }

    // Inside the band the resonances are centred on their mean, so they add
    // detail without moving the level.
    float bandSum = 0.0f;
    for (int j = 0; j < 200; ++j)
        bandSum += resonanceCurve (resonances, ch.fLow * std::pow (ch.fHigh / ch.fLow, ((float) j + 0.5f) / 200.0f));
    const float bandMean = bandSum / 200.0f;

    std::vector<float> logMagnitude ((size_t) half + 1);
    std::vector<double> chainPower ((size_t) half + 1);
    for (int k = 0; k <= half; ++k)
    {
        const float f = std::max ((float) ((double) k * sampleRate / (double) size), 1.0f);
        logMagnitude[(size_t) k] = std::log (magnitude[(size_t) k])
                                   + 0.115129255f * (resonanceCurve (resonances, f) - bandWeight (ch, f) * bandMean);
        chainPower[(size_t) k] = (double) magnitude[(size_t) k] * (double) magnitude[(size_t) k];
    }
    const auto referenceSmooth = thirdOctaveSmooth (chainPower);

    // The reflections, the fade and the truncation move the smoothed balance;
    // pull it back onto the chain's while the resonance detail stays.
    auto h = syn.minimumPhase (logMagnitude);
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto smooth = thirdOctaveSmooth (syn.powerOf (h));
        for (int k = 1; k <= half; ++k)
            if (smooth[(size_t) k] > 0.0 && referenceSmooth[(size_t) k] > 0.0)
                logMagnitude[(size_t) k] += (float) (0.5 * std::log (referenceSmooth[(size_t) k] / smooth[(size_t) k]));
        logMagnitude[0] = logMagnitude[1];
        h = syn.minimumPhase (logMagnitude);
    }

    // Match the chain's loudness over the guitar's main range, weighting
    // each bin by 1/f so that every octave counts alike.
    const auto power = syn.powerOf (h);
    double a = 0.0, b = 0.0;
    for (int k = 1; k <= half; ++k)
    {
        const double fk = (double) k * sampleRate / (double) size;
        if (fk >= 150.0 && fk <= 5000.0)
        {
            a += chainPower[(size_t) k] / fk;
            b += power[(size_t) k] / fk;
        }
    }
    const float scale = b > 0.0 ? (float) std::sqrt (a / b) : 1.0f;
    for (auto& s : h)
        s *= scale;
    return h;
}

} // namespace

std::vector<float> makeCabinetIR (int type, double sampleRate)
{
    // A host prepares again on every start of its transport and change of
    // block, mostly at the same rate: the last rate's responses are kept
    // (behind a lock, since several processors may prepare at once).
    static std::mutex lock;
    static double keptRate = 0.0;
    static std::array<std::vector<float>, 11> kept;
    static std::array<bool, 11> made {};

    if (type < 0 || type > 10)
        return synthesise (type, sampleRate);
    const auto index = (size_t) type;
    const std::lock_guard<std::mutex> guard (lock);
    if (! (keptRate == sampleRate))
    {
        keptRate = sampleRate;
        made.fill (false);
    }
    if (! made[index])
    {
        kept[index] = synthesise (type, sampleRate);
        made[index] = true;
    }
    return kept[index];
}

std::vector<float> synthesiseCabinetIR (int type, double sampleRate)
{
    return synthesise (type, sampleRate);
}

} // namespace amp
