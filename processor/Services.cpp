// The services the processor publishes for the window, the MIDI control, the
// tools and the host, handed to the parts that carry them out.
#include "processor/GrivoProcessor.h"

#include "processor/StateCodec.h"
#include "processor/UserFileLoader.h"

// The forwarders here use stateCodec and fileLoader without a null check, so both must exist
// before the host's first call and outlive the last one.
void GrivoProcessor::getStateInformation (juce::MemoryBlock& destData) { stateCodec->getState (destData); }

// The bytes belong to the host and are sure to last only for this call; anything needed later has
// to be copied out of them.
void GrivoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    stateCodec->setState (data, sizeInBytes);
}

void GrivoProcessor::applyStateXml (const juce::XmlElement& state, bool keepBypass)
{
    stateCodec->applyStateXml (state, keepBypass);
}

// Packing needs no codec instance, so this goes to a static function and works without touching
// stateCodec.
juce::String GrivoProcessor::packEmbedded (const juce::MemoryBlock& bytes) { return StateCodec::packEmbedded (bytes); }

bool GrivoProcessor::unpackEmbedded (const juce::String& text, juce::MemoryBlock& out)
{
    return StateCodec::unpackEmbedded (text, out);
}

juce::File GrivoProcessor::getDataFolder() { return StateCodec::getDataFolder(); }

juce::File GrivoProcessor::lastPresetFile() { return StateCodec::lastPresetFile(); }

juce::StringArray GrivoProcessor::getPresetNames() const { return stateCodec->getPresetNames(); }

juce::String GrivoProcessor::getCurrentPresetName() const { return stateCodec->getCurrentPresetName(); }

void GrivoProcessor::rememberLastPreset (const juce::String& name) { stateCodec->rememberLastPreset (name); }

bool GrivoProcessor::loadPreset (const juce::String& name) { return stateCodec->loadPreset (name); }

// Also static in the codec: the two values passed in are all it gets from the processor.
// handleAsyncUpdate calls it with the mode already reduced to a bool.
void GrivoProcessor::saveAutoGainDefault (bool enabled, float offsetDb)
{
    StateCodec::saveAutoGainDefault (enabled, offsetDb);
}

juce::String GrivoProcessor::loadNamFromText (const juce::String& text, const juce::File& file, bool chooseCabinet)
{
    return fileLoader->loadNamFromText (text, file, chooseCabinet);
}

bool GrivoProcessor::loadImpulseResponse (const juce::File& file) { return fileLoader->loadImpulseResponse (file); }

bool GrivoProcessor::loadImpulseResponseData (const juce::MemoryBlock& bytes, const juce::File& file, bool chooseCabinet)
{
    return fileLoader->loadImpulseResponseData (bytes, file, chooseCabinet);
}

GrivoProcessor::FileNotice GrivoProcessor::captureNotice() const { return fileLoader->captureNotice(); }

GrivoProcessor::FileNotice GrivoProcessor::responseNotice() const { return fileLoader->responseNotice(); }

int GrivoProcessor::maxUserResponseSamples (double sessionRate)
{
    return UserFileLoader::maxUserResponseSamples (sessionRate);
}

// prepareChain calls this with the kept file bytes when a loaded response was cut for another
// sample rate, before the chain itself is prepared.
bool GrivoProcessor::handUserResponseToConvolution (const juce::MemoryBlock& bytes)
{
    return fileLoader->handUserResponseToConvolution (bytes);
}

// Called at the end of each successful prepareToPlay, which catches std::bad_alloc from here:
// running out of memory in a retry leaves the processor prepared and playing.
void GrivoProcessor::retryKeptFiles() { fileLoader->retryKeptFiles(); }
