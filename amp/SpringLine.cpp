#include "amp/SpringLine.h"

#include <algorithm>
#include <cmath>

namespace amp
{

void SpringLine::prepare (double rate, double delaySeconds, double dampingHz)
{
    buffer.assign ((std::size_t) std::floor (rate * delaySeconds) + 1, 0.0f);
    writeIndex = 0;
    dispersion = {};
    damping.type = Biquad::LowPass;
    damping.sampleRate = rate;
    damping.freq = dampingHz;
    damping.q = 0.0;
    damping.gainDb = 0.0;
    damping.design();
    damping.reset();
}

void SpringLine::clear()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    dispersion = {};
    damping.reset();
}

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

void SpringReverb::prepare (double rate)
{
    reverbDecim = std::max (1L, std::lround (rate / 48000.0));
    reverbRate = rate / reverbDecim;
    for (int j = 0; j < 3; ++j)
        reverbLines[(std::size_t) j].prepare (reverbRate, lineDelays[j], 4200.0 - 500.0 * j);
    designAt (reverbInHp, Biquad::HighPass, reverbRate, 320.0);
    designAt (reverbOutHp, Biquad::HighPass, reverbRate, 180.0);
    designAt (reverbOutLp, Biquad::LowPass, reverbRate, 4800.0);
    reverbCount = 0;
    reverbSum = reverbPrev = reverbNext = 0.0f;
}

void SpringReverb::reset()
{
    for (auto& line : reverbLines)
        line.clear();
    reverbInHp.reset();
    reverbOutHp.reset();
    reverbOutLp.reset();
    reverbCount = 0;
    reverbSum = reverbPrev = reverbNext = 0.0f;
}

} // namespace amp
