#include "tests/host/StateFiles.h"

#include "support/nam/ModelDocuments.h"

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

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

juce::String packed (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zip (out, 9);
        zip.write (bytes.getData(), bytes.getSize());
    }
    return out.getMemoryBlock().toBase64Encoding();
}

juce::MemoryBlock unpack (const juce::String& text)
{
    juce::MemoryBlock packedBytes, out;
    if (! packedBytes.fromBase64Encoding (text))
        return {};
    juce::MemoryInputStream in (packedBytes, false);
    juce::GZIPDecompressorInputStream unzip (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
    unzip.readIntoMemoryBlock (out);
    return out;
}

namespace
{
// The impulse response reaches the convolution through a background thread:
// every instance runs silent blocks, with pauses, for a second and a half
// before it is heard, so that the new response is in place and faded in for
// all even when a busy machine gives that thread little time (a fixed count
// of short pauses was not always enough under a parallel test run).
void settle (grivo::host::LoadedPlugin& plugin, double rate, int blockSize)
{
    plugin.prepare (rate, blockSize);
    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 48 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds (1500); ++i)
    {
        silence.clear();
        plugin.plugin().processBlock (silence, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (8));
    }
}
} // namespace

// The same phrase is played after each settle until two plays in a row
// agree, since no fixed wait is sure to outlast the background load when a
// parallel test run starves its thread.
juce::AudioBuffer<float> render (grivo::host::LoadedPlugin& plugin, double rate, int blockSize)
{
    const auto play = [&plugin, rate, blockSize]
    {
        settle (plugin, rate, blockSize);
        auto audio = grivo::host::synthesiseGuitar (rate, 0.6, 2, 0.5f);
        plugin.process (audio);
        return audio;
    };
    auto audio = play();
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        auto again = play();
        const bool same = largestDifference (again, audio) <= 1.0e-4f * std::max (1.0f, again.getMagnitude (0, again.getNumSamples()));
        audio = std::move (again);
        if (same)
            break;
    }
    return audio;
}

float peak (const juce::AudioBuffer<float>& a)
{
    float p = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        p = std::max (p, a.getMagnitude (ch, 0, a.getNumSamples()));
    return p;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float d = 0.0f;
    for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            d = std::max (d, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return d;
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
