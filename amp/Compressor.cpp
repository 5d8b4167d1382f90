#include "amp/Compressor.h"

#include <algorithm>
#include <cmath>

namespace amp
{

void Compressor::updateCoefs()
{
    attackCoef = (float) std::exp (-1.0 / ((double) std::max (attack, 0.0001f) * sampleRate));
    releaseCoef = (float) std::exp (-1.0 / ((double) std::max (release, 0.001f) * sampleRate));
}

} // namespace amp
