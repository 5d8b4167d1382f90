/*
 * Turns times in seconds into per-sample factors and a sample count.
 */
#include "processor/GateState.h"

void GateState::prepare (double sampleRate)
{
    rate = sampleRate;
    // At 48000 Hz, exp(-1/72) keeps about 0.986 of the gap per sample.
    attackCoef = (float) std::exp (-1.0 / (sampleRate * 0.0015));
    releaseCoef = (float) std::exp (-1.0 / (sampleRate * 0.06));
    envelopeDecay = (float) std::exp (-1.0 / (sampleRate * 0.005));
    holdSamples = (int) (sampleRate * 0.05);
    reset();
}
