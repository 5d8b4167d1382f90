#include "amp/SpringLine.h"

#include <algorithm>
#include <cmath>

namespace amp
{

static void designAt (Biquad& b, Biquad::Type type, double rate, double freq)
{
    b.type = type;
    b.sampleRate = rate;
    b.freq = freq;
    b.q = 0.0;
    b.gainDb = 0.0;
    b.design();
    b.reset();
}

void SpringLine::prepare (double rate, double delaySeconds, double dampingHz)
{
    buffer.assign ((std::size_t) std::floor (rate * delaySeconds) + 1, 0.0f);
    writeIndex = 0;
    dispersion = {};
    designAt (damping, Biquad::LowPass, rate, dampingHz);
}

void SpringLine::clear()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    dispersion = {};
    damping.reset();
}

void SpringReverb::prepare (double rate)
{
    reverbDecim = (int) std::max (1L, std::lround (rate / 48000.0));
    reverbRate = rate / reverbDecim;
    for (int j = 0; j < 3; ++j)
        reverbLines[(std::size_t) j].prepare (reverbRate, lineDelays[j], 4200.0 - 500.0 * j);
    designAt (reverbInHp, Biquad::HighPass, reverbRate, 320.0);
    designAt (reverbOutHp, Biquad::HighPass, reverbRate, 180.0);
    designAt (reverbOutLp, Biquad::LowPass, reverbRate, 4800.0);
    reverbCount = 0;
    reverbSum = reverbPrev = reverbNext = 0.0f;
    apIn = {};
    apOut = {};
}

void SpringReverb::reset()
{
    for (auto& line : reverbLines)
        line.clear();
    apIn = {};
    apOut = {};
    reverbInHp.reset();
    reverbOutHp.reset();
    reverbOutLp.reset();
    reverbCount = 0;
    reverbSum = reverbPrev = reverbNext = 0.0f;
}

void SpringReverb::step (const float* in, float* out, int steps) noexcept
{
    alignas (16) Lanes d[maxSteps];
    for (int j = 0; j < 3; ++j)
    {
        const auto& line = reverbLines[(std::size_t) j];
        const int size = (int) line.buffer.size();
        int r = line.writeIndex;
        for (int t = 0; t < steps; ++t)
        {
            d[t][j] = line.buffer[(std::size_t) r];
            if (++r >= size)
                r = 0;
        }
    }
    for (int t = 0; t < steps; ++t)
        d[t][3] = 0.0f;

    // Four sections a pass: within a pass the steps follow each other, and
    // the passes' recursions overlap.
    constexpr float a = SpringLine::allPassCoef;
    static_assert (SpringLine::numSections % 4 == 0, "the passes take four sections");
    for (int s = 0; s < SpringLine::numSections; s += 4)
    {
        Lanes x0 = apIn[(std::size_t) s], y0 = apOut[(std::size_t) s];
        Lanes x1 = apIn[(std::size_t) s + 1], y1 = apOut[(std::size_t) s + 1];
        Lanes x2 = apIn[(std::size_t) s + 2], y2 = apOut[(std::size_t) s + 2];
        Lanes x3 = apIn[(std::size_t) s + 3], y3 = apOut[(std::size_t) s + 3];
        for (int t = 0; t < steps; ++t)
        {
            const Lanes v = d[t];
            y0 = -a * v + x0 + a * y0;
            x0 = v;
            y1 = -a * y0 + x1 + a * y1;
            x1 = y0;
            y2 = -a * y1 + x2 + a * y2;
            x2 = y1;
            y3 = -a * y2 + x3 + a * y3;
            x3 = y2;
            d[t] = y3;
        }
        apIn[(std::size_t) s] = x0;
        apOut[(std::size_t) s] = y0;
        apIn[(std::size_t) s + 1] = x1;
        apOut[(std::size_t) s + 1] = y1;
        apIn[(std::size_t) s + 2] = x2;
        apOut[(std::size_t) s + 2] = y2;
        apIn[(std::size_t) s + 3] = x3;
        apOut[(std::size_t) s + 3] = y3;
    }

    for (int t = 0; t < steps; ++t)
        out[t] = 0.0f;
    for (int j = 0; j < 3; ++j)
    {
        auto& line = reverbLines[(std::size_t) j];
        const int size = (int) line.buffer.size();
        for (int t = 0; t < steps; ++t)
        {
            const float back = SpringLine::feedback * (float) line.damping.process (d[t][j]);
            line.buffer[(std::size_t) line.writeIndex] = back + in[t];
            if (++line.writeIndex >= size)
                line.writeIndex = 0;
            out[t] += back;
        }
    }
}

void SpringReverb::process (const float* dry, float* wet, int n) noexcept
{
    for (int start = 0; start < n;)
    {
        // At most maxSteps tank steps in this piece.
        const int m = std::min (n - start, maxSteps * reverbDecim - reverbCount);
        const float scale = (float) reverbDecim;

        float in[maxSteps], next[maxSteps];
        int steps = 0;
        int count = reverbCount;
        for (int i = 0; i < m; ++i)
        {
            reverbSum += dry[start + i];
            if (++count >= reverbDecim)
            {
                in[steps++] = (float) reverbInHp.process (reverbSum / scale);
                count = 0;
                reverbSum = 0.0f;
            }
        }
        step (in, next, steps);
        for (int t = 0; t < steps; ++t)
            next[t] = 0.6f * (float) reverbOutLp.process ((float) reverbOutHp.process (next[t]));

        int t = 0;
        for (int i = 0; i < m; ++i)
        {
            if (++reverbCount >= reverbDecim)
            {
                reverbPrev = reverbNext;
                reverbNext = next[t++];
                reverbCount = 0;
            }
            wet[start + i] = reverbPrev + ((float) reverbCount / scale) * (reverbNext - reverbPrev);
        }
        start += m;
    }
}

} // namespace amp
