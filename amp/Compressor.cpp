#include "amp/Compressor.h"

#include "amp/DbGain.h"

#include <algorithm>
#include <cmath>

namespace amp
{

void Compressor::updateCoefs()
{
    attackCoef = (float) std::exp (-1.0 / ((double) std::max (attack, 0.0001f) * sampleRate));
    releaseCoef = (float) std::exp (-1.0 / ((double) std::max (release, 0.001f) * sampleRate));
}

float Compressor::advance (float level)
{
    const float levelDb = level > 1.0e-6f ? levelToDb (level) : -120.0f;
    const float target = curve (levelDb) - levelDb;
    const float coef = gainReductionDb > target ? attackCoef : releaseCoef;
    gainReductionDb = target + coef * (gainReductionDb - target);
    return gainReductionDb;
}

} // namespace amp
