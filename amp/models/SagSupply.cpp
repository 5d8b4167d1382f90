/*
 * Sets the supply's gain computer and sag smoothing for a rate and curve, and returns them to
 * rest.
 */
#include "amp/models/SagSupply.h"

#include <cmath>

namespace amp
{

void SagSupply::prepare (double rate, const Curve& curve, float makeup)
{
    computer.sampleRate = rate;
    // One-pole coefficient for 80 ms: at 48 kHz, exp (-1 / 3840), about 0.99974.
    sagCoef = (float) std::exp (-1.0 / (0.08 * rate));
    setCurve (curve, makeup);
    // Must follow setCurve, whose makeupDb it reads.
    reset();
}

void SagSupply::setCurve (const Curve& curve, float makeup)
{
    computer.thresholdDb = curve.thresholdDb;
    computer.kneeDb = curve.kneeDb;
    computer.ratio = curve.ratio;
    computer.attack = curve.attack;
    computer.release = curve.release;
    computer.updateCoefs();
    makeupDb = makeup;
}

float SagSupply::makeupFor (const Curve& curve)
{
    Compressor c;
    c.thresholdDb = curve.thresholdDb;
    c.kneeDb = curve.kneeDb;
    c.ratio = curve.ratio;
    return -0.6f * c.curve (0.0f);
}

void SagSupply::reset()
{
    computer.gainReductionDb = 0.0f;
    sagDb = 0.0f;
    sagSlopeDb = 0.0f;
    supply.reset (0.0f);
    // At zero reduction, follow() asks for the make-up alone, so the gain starts there without a
    // step.
    powerGain.reset (makeupDb);
}

} // namespace amp
