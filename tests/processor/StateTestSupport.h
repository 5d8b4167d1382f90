#pragma once

// What the tests of the host state and of the files it carries share: the
// state's block and XML, its parameters' raw values, a minimal state of a
// layout, the embedded copies' unpacking, and a decoder program that is not
// there.
#include "processor/GrivoProcessor.h"
#include "decoder/DecoderClient.h"
#include "support/AudioFileFixtures.h"

namespace statetest
{
inline juce::MemoryBlock saveState (GrivoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline std::unique_ptr<juce::XmlElement> stateXml (GrivoProcessor& p)
{
    const auto block = saveState (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline void restoreXml (GrivoProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline float rawValue (GrivoProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

inline void setRaw (GrivoProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline juce::XmlElement minimalState (const juce::String& layout)
{
    juce::XmlElement xml ("Grivo");
    if (layout.isNotEmpty())
        xml.setAttribute ("layout", layout);
    return xml;
}

inline void addParam (juce::XmlElement& xml, const juce::String& id, const juce::String& value)
{
    auto* child = xml.createNewChildElement ("PARAM");
    child->setAttribute ("id", id);
    child->setAttribute ("value", value);
}

inline juce::MemoryBlock responseWav() { return testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 600), 48000); }

inline juce::MemoryBlock unpacked (const juce::String& text)
{
    juce::MemoryBlock bytes;
    GrivoProcessor::unpackEmbedded (text, bytes);
    return bytes;
}

// While one lives, the decodes start a program that is not there.
struct DecoderMissing
{
    DecoderMissing() { grivo::decoder::setProgramPath ("/nowhere/grivo-decoder"); }
    ~DecoderMissing() { grivo::decoder::setProgramPath (""); }
    DecoderMissing (const DecoderMissing&) = delete;
    DecoderMissing& operator= (const DecoderMissing&) = delete;
};
} // namespace statetest
