// The processor's preparation: the rates it plays at, the signal chain's
// preparation around the processor's own (latency, watchdog, the user
// response's cut, the tuner), and what a failed one leaves.
#include "processor/GrivoProcessor.h"

#include <new>

namespace
{
// The host rates the chain plays at: below, the filters' designs and the
// cabinet responses lose their meaning; above, the oversampled delay lines
// and the responses grow past what can be allocated (a rate of 1e12 aborted
// the preparation, 0 hung the oversampler's design, NaN, infinity and
// negative rates crashed it).
constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;
} // namespace

void GrivoProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A rate outside that range leaves the processor unprepared: it plays
    // silence until the host prepares a rate in range.
    if (! (sampleRate >= minSampleRate && sampleRate <= maxSampleRate))
    {
        refusedSampleRate.store (sampleRate);
        sampleRateRefused.store (true);
        isPrepared = false;
        lastBlockSize = 0; // nothing for the editor's quality change to prepare again
        return;
    }
    sampleRateRefused.store (false);

    // Memory may run out anywhere below (the oversampler, the engines, the
    // transform plans): then the processor stays unprepared and plays
    // silence, as for a refused rate, until a preparation succeeds, and says
    // that this one failed. The host goes on.
    isPrepared = false;
    try
    {
        prepareChain (sampleRate, samplesPerBlock);
        preparationFailed.store (false);
    }
    catch (const std::bad_alloc&)
    {
        isPrepared = false;
        lastBlockSize = 0;
        preparationFailed.store (true);
        return;
    }

    // A file that a restore could not load for want of memory or of the
    // decoder is tried again at every preparation until it loads.
    try
    {
        retryKeptFiles();
    }
    catch (const std::bad_alloc&)
    {
    }
}

void GrivoProcessor::prepareChain (double sampleRate, int samplesPerBlock)
{
    lastBlockSize = samplesPerBlock;
    setLatencySamples (chain.prepareOversampler (quality, samplesPerBlock));
    lastSampleRate = sampleRate;
    chain.prepareAmps (sampleRate);
    resetNeuralWatchdog();

    // A user response is cut to what plays in real time at the rate it was
    // handed over at: at another rate it is cut again from its file's bytes.
    if (irLoaded.load() && userIrCutForRate != sampleRate && ! irData.isEmpty())
        handUserResponseToConvolution (irData);
    chain.prepare (sampleRate, chain.params.inputParam->load() + inputOffsetDb());
    autoGainWindowLength = juce::jmax (1, juce::roundToInt (sampleRate * 0.01));

    tunerDecimation = juce::jmax (1, juce::roundToInt (sampleRate / 24000.0));
    tunerFilled.store (0);
    tunerSampleRate.store (sampleRate / tunerDecimation);
    tunerDecimCount = 0;
    tunerAccum = 0.0f;

    isPrepared = true;
}
