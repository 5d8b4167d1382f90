#include "amp/pedals/delay/PinkEcho.h"
#include "amp/pedals/PedalBlocks.h"
#include "amp/pedals/modulation/ModulationParts.h"

#include <algorithm>
#include <iterator>

namespace amp
{

template <> void PinkEcho::reset()
{
    line.clear();
    wobblePhase = wobbleIncrement; // the first sample is one step on
    wobbleOffset = 0;
    firstLp.reset();
    secondLp.reset();
    thirdLp.reset();
    feedbackHp.reset();
    currentDelay = targetDelay;
}

template <> void PinkEcho::update()
{
    const double delayMs = 20.0 + 280.0 * std::pow ((double) rate / 10.0, 1.3);
    targetDelay = delayMs * 0.001 * sampleRate;
    const double bandwidth = std::clamp (5200.0 * std::pow (20.0 / delayMs, 0.32), 1800.0, 5200.0);
    firstLp.design (OnePole::LowPass, bandwidth, sampleRate);
    secondLp.design (OnePole::LowPass, 1.3 * bandwidth, sampleRate);
    thirdLp.design (OnePole::LowPass, 1.1 * bandwidth, sampleRate);
    echoMix = 1.1f * std::pow (echo / 10.0f, 1.4f);
    feedback = 1.08f * std::pow (intensity / 10.0f, 0.8f);
    glideStep = smoothingStep (0.120, sampleRate);
}

template <> void PinkEcho::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    line.sizeAbove ((int) (0.34 * sampleRate) + 7);
    feedbackHp.design (OnePole::HighPass, 60.0, sampleRate);
    wobbleIncrement = 2.0 * M_PI * 0.55 / sampleRate;
    turnSin.resize ((size_t) wobbleSegment);
    turnCos.resize ((size_t) wobbleSegment);
    for (std::int32_t k = 0; k < wobbleSegment; ++k)
    {
        turnSin[(size_t) k] = std::sin ((double) k * wobbleIncrement);
        turnCos[(size_t) k] = std::cos ((double) k * wobbleIncrement);
    }
    update();
    reset();
}

void PinkEchoCircuit::startWobbleSegment() noexcept
{
    segmentSin = std::sin (wobblePhase);
    segmentCos = std::cos (wobblePhase);
    wobblePhase += (double) wobbleSegment * wobbleIncrement;
    if (wobblePhase > 2.0 * M_PI)
        wobblePhase -= 2.0 * M_PI;
}

double PinkEchoCircuit::nextWobble() noexcept
{
    if (wobbleOffset == 0)
        startWobbleSegment();
    const auto k = (size_t) wobbleOffset;
    wobbleOffset = (wobbleOffset + 1) & (wobbleSegment - 1);
    return segmentSin * turnCos[k] + segmentCos * turnSin[k];
}

namespace
{
    // Where the echo reads: the position `wobbled` samples before `at`, as
    // the line's sample before it and the fraction of the way towards the
    // one after. The position is taken a line's length on (`length`, a power
    // of two above the delay), where it is positive, so that its floor is
    // its truncation: no library call of std::floor, which a baseline x86
    // build makes, and no branch.
    inline std::int32_t echoTap (std::int32_t at, std::int32_t length, double wobbled, float& fraction) noexcept
    {
        const double p = (double) (at + length) - wobbled;
        const auto base = (std::int32_t) p;
        fraction = (float) (p - (double) base);
        return base;
    }

    inline double wobbledDelay (double glided, double wobble) noexcept { return glided * (1.0 + 0.0025 * wobble); }

    inline float readTap (const float* line, std::int32_t mask, std::int32_t index, float fraction) noexcept
    {
        const float a = line[index & mask];
        const float b = line[(index + 1) & mask];
        return a + fraction * (b - a);
    }
}

float PinkEchoCircuit::readEcho (std::int32_t at) noexcept
{
    currentDelay += (targetDelay - currentDelay) * (double) glideStep;
    const double d = std::clamp (wobbledDelay (currentDelay, nextWobble()), 2.0, (double) line.mask() - 2.0);
    float fraction;
    const std::int32_t index = echoTap (at, line.length, d, fraction);
    return readTap (line.buffer.data(), line.mask(), index, fraction);
}

template <> float PinkEcho::process (float x)
{
    if (line.empty())
        return x;

    const float y2 = secondLp.process (firstLp.process (readEcho (line.writeIndex)));
    line.write (feedbackHp.process (fastmath::tanh (0.9f * (x + feedback * y2)) / 0.9f));
    return x + echoMix * thirdLp.process (y2);
}

// In runs (see inRuns) while the shortest delay the run can reach is longer
// than the run: no sample of the run then reads what the run writes, so the
// glide, the wobble, the read positions, the reads, the filters, the
// saturation and the writes each go over the whole run in turn, with the
// same operations as one sample at a time. The positions and the saturation
// then go through several samples at once, and the filters' short
// recurrences overlap instead of each waiting on the whole path of the
// sample before. A glide that has come to rest (its step no longer moves the
// delay) is the same delay for every sample of the run.
template <> inline void PinkEcho::runBlock (float* samples, int n)
{
    if (line.empty())
        return;
    inRuns (samples, n, [this] (float* s, int m) {
        // The wobble moves the delay by 0.25 % at the most, and the glide
        // stays between where it starts and its target: the run reads
        // nothing it writes, and the line's bounds never hold the delay.
        if (std::min (currentDelay, targetDelay) * 0.99 < (double) (m + 2)
            || std::max (currentDelay, targetDelay) * 1.01 > (double) line.mask() - 2.0)
            return processEach (*this, s, m);

        double glided[pedalRunLength], wobble[pedalRunLength];
        if (currentDelay + (targetDelay - currentDelay) * (double) glideStep == currentDelay)
            std::fill (glided, glided + m, currentDelay);
        else
            for (int i = 0; i < m; ++i)
            {
                currentDelay += (targetDelay - currentDelay) * (double) glideStep;
                glided[i] = currentDelay;
            }
        for (int i = 0; i < m;)
        {
            if (wobbleOffset == 0)
                startWobbleSegment();
            const int k = wobbleOffset, count = std::min (m - i, wobbleSegment - k);
            const double* const turnedSin = turnSin.data() + k;
            const double* const turnedCos = turnCos.data() + k;
            for (int j = 0; j < count; ++j)
                wobble[i + j] = segmentSin * turnedCos[j] + segmentCos * turnedSin[j];
            wobbleOffset = (k + count) & (wobbleSegment - 1);
            i += count;
        }

        std::int32_t index[pedalRunLength];
        float fraction[pedalRunLength];
        for (int i = 0; i < m; ++i)
            index[i] = echoTap ((line.writeIndex + i) & line.mask(), line.length, wobbledDelay (glided[i], wobble[i]), fraction[i]);
        float echoes[pedalRunLength], saturated[pedalRunLength];
        for (int i = 0; i < m; ++i)
            echoes[i] = readTap (line.buffer.data(), line.mask(), index[i], fraction[i]);
        for (int i = 0; i < m; ++i)
        {
            echoes[i] = secondLp.process (firstLp.process (echoes[i]));
            saturated[i] = 0.9f * (s[i] + feedback * echoes[i]);
        }
        for (int i = 0; i < m; ++i)
            saturated[i] = fastmath::tanhInLoop (saturated[i]) / 0.9f;
        for (int i = 0; i < m; ++i)
        {
            line.write (feedbackHp.process (saturated[i]));
            s[i] = s[i] + echoMix * thirdLp.process (echoes[i]);
        }
    });
}

template class PedalOf<PinkEchoCircuit, Blocks::inRuns>;

} // namespace amp
