// Impulse-response files: the bytes of a user's file through the loader and
// every reader it offers the file to, then blocks of processing through the
// loaded response.
#include "tests/fuzz/FuzzProcessor.h"

namespace grivofuzz
{
int impulse_response (const std::uint8_t* data, std::size_t size)
{
    auto& p = *prepared().processor;
    const juce::MemoryBlock bytes (data, size);
    const juce::File file ("/fuzz/response.wav");
    const bool loaded = p.loadImpulseResponseData (bytes, file, true);
    if (loaded)
        check (p.irLoaded.load() && p.irData == bytes, "a loaded response keeps its file's bytes");
    runBlock (p);
    runBlock (p);
    checkSettled (p);
    if (loaded)
        checkStateRoundTrip (p);
    restoreInitialState();
    return 0;
}
} // namespace grivofuzz
