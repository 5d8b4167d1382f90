// Loading neural models and impulse responses into the chain. Until the
// loaders land, the chain keeps its built-in cabinets and an empty capture.
#include "processor/GrivoProcessor.h"

juce::String GrivoProcessor::loadNamFromText (const juce::String&, const juce::String&)
{
    return "NAM is not available in this build.";
}

bool GrivoProcessor::loadImpulseResponse (const juce::File&) { return false; }

bool GrivoProcessor::loadImpulseResponseData (const juce::MemoryBlock&, const juce::String&) { return false; }
