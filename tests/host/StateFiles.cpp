#include "tests/host/StateFiles.h"

#include "support/nam/ModelDocuments.h"

#include <cmath>
#include <random>

namespace grivo::hosttest
{

juce::File freshFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile (name, {}, false);
    folder.createDirectory();
    return folder;
}

juce::File writeCaptureModel (const juce::File& folder)
{
    auto doc = namtest::waveNetDocument (namtest::mediumWaveNet(), 7);
    doc["sample_rate"] = 48000.0;
    doc["metadata"] = { { "loudness", -20.0 }, { "gear_type", "amp" } };
    const auto file = folder.getChildFile ("Test Capture.nam");
    file.replaceWithText (juce::String::fromUTF8 (doc.dump().c_str()));
    return file;
}

juce::File writeImpulseResponse (const juce::File& folder)
{
    // A short room: seeded noise under a 40 ms decay, different per channel.
    const int length = 4096;
    juce::AudioBuffer<float> ir (2, length);
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ir.setSample (ch, i, (i == 0 ? 1.0f : 0.5f * noise (rng)) * std::exp (-(float) i / (0.04f * 48000.0f)));
    const auto file = folder.getChildFile ("Test Room.wav");
    juce::String error;
    if (! grivo::host::writeWavFile (file, ir, 48000.0, error))
        return {};
    return file;
}

std::unique_ptr<juce::XmlElement> stateDocument (const juce::MemoryBlock& hostState)
{
    const auto component = grivo::host::componentStateOf (hostState);
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

juce::MemoryBlock withRootAttributes (const juce::MemoryBlock& hostState,
                                      std::initializer_list<std::pair<const char*, juce::String>> attributes)
{
    const auto component = grivo::host::componentStateOf (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    if (xml == nullptr || component.getSize() < 9)
        return {};
    for (const auto& [name, value] : attributes)
    {
        if (value.isEmpty())
            xml->removeAttribute (name);
        else
            xml->setAttribute (name, value);
    }
    // The plug-in's block is magic, length, text and a zero byte; whatever the
    // plug-in framework appended after it travels on unchanged.
    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    if (8 + textLength + 1 < component.getSize())
        edited.append (static_cast<const char*> (component.getData()) + 8 + textLength + 1,
                       component.getSize() - (8 + textLength + 1));
    return grivo::host::withComponentState (hostState, edited);
}

void writeQualitySetting (int quality)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("GRIVO");
    folder.createDirectory();
    juce::XmlElement settings ("GrivoSettings");
    settings.setAttribute ("quality", quality);
    settings.writeTo (folder.getChildFile ("Settings.xml"));
}

} // namespace grivo::hosttest
