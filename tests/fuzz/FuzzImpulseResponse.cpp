// Impulse-response files: the bytes of a user's file through the loader and
// its decoder; once the convolution's background load has finished, blocks
// of processing through the loaded response, which must be no longer than
// plays in real time at the session rate. One loaded input in sixteen (by
// its size) is also played at another session rate, for which the response
// is cut again: a preparation costs as much as hundreds of inputs.
#include "tests/fuzz/FuzzProcessor.h"

namespace grivofuzz
{
namespace
{
// Waits for the response handed to the convolution: its preparation runs
// whatever load is still queued for the background thread, or waits for the
// one that thread is running, and installs the result.
void awaitResponse (GrivoProcessor& p, double rate)
{
    p.chain.userIrConvolution.prepare (rate, p.chain.chunkSize);
}

void checkPlaysInRealTime (GrivoProcessor& p, double rate)
{
    const int cap = GrivoProcessor::maxUserResponseSamples (rate);
    // Within the rounding of the cut at the file's rate and of the resampler.
    check (p.chain.userIrConvolution.getCurrentIRSize() <= cap + cap / 1000 + 8,
           "the loaded response is no longer than plays in real time");
}
} // namespace

int impulse_response (const std::uint8_t* data, std::size_t size)
{
    auto& p = *prepared().processor;
    const juce::MemoryBlock bytes (data, size);
    const juce::File file ("/fuzz/response.wav");
    const bool loaded = p.loadImpulseResponseData (bytes, file, true);
    if (loaded)
    {
        check (p.irLoaded.load() && p.irData == bytes, "a loaded response keeps its file's bytes");
        awaitResponse (p, sampleRate);
        checkPlaysInRealTime (p, sampleRate);
    }
    runBlock (p);
    runBlock (p);
    checkSettled (p);
    if (loaded)
        checkStateRoundTrip (p);

    if (loaded && size % 16 == 0)
    {
        static const double rates[] = { 44100.0, 96000.0, 192000.0, 22050.0 };
        const double rate = rates[(size / 16) % 4];
        p.prepareToPlay (rate, blockSize);
        checkPlaysInRealTime (p, rate);
        runBlock (p);
        runBlock (p);
        p.prepareToPlay (sampleRate, blockSize);
    }
    restoreInitialState();
    return 0;
}
} // namespace grivofuzz
