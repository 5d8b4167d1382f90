// Stores the chain's reference renders (tests/data/chain) as 24-bit WAV
// files: one channel where both came out the same, two otherwise. Run it
// only to take a deliberate change of sound into the references; the
// equivalence test then holds every later change to them.
//
//   grivo-chain-reference [--float] OUTPUT_FOLDER [CASE...]
//
// --float writes both channels as 32-bit floats instead: two such folders
// made before and after a change that must not change the sound compare
// byte for byte (cmp), which the stored renders' 24 bits cannot show.
#include "tests/support/ChainReference.h"
#include "tests/support/TemporaryHome.h"

#include <iostream>
#include <set>
#include <string>

namespace
{
bool channelsEqual (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) != b.getSample (1, i))
            return false;
    return true;
}

bool write (const juce::File& file, const juce::AudioBuffer<float>& audio, bool exact)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), chainref::sampleRate, (unsigned) audio.getNumChannels(), exact ? 32 : 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace

int main (int argc, char** argv)
{
    const bool exact = argc > 1 && std::string (argv[1]) == "--float";
    if (exact)
    {
        --argc;
        ++argv;
    }
    if (argc < 2)
    {
        std::cerr << "usage: grivo-chain-reference [--float] OUTPUT_FOLDER [CASE...]" << std::endl;
        return 2;
    }
    // Settings and presets of the user running this must not reach the renders.
    const testsupport::TemporaryHome home ("grivo-reference-home");
    if (! home.made())
        return 2;

    const std::set<std::string> wanted (argv + 2, argv + argc);
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
        folder.createDirectory();
        for (const auto& c : chainref::cases())
        {
            if (! wanted.empty() && wanted.count (c.name) == 0)
                continue;
            const auto audio = chainref::render (c);
            const double peak = chainref::peakDb (audio);
            // A silent reference would let any change pass, and one past full
            // scale would be clipped in the file.
            if (peak < -60.0 || peak >= -0.1)
            {
                std::cerr << c.name << ": output peaks at " << peak << " dBFS, outside what can be compared" << std::endl;
                status = 1;
                continue;
            }
            juce::AudioBuffer<float> stored (! exact && channelsEqual (audio) ? 1 : 2, audio.getNumSamples());
            for (int ch = 0; ch < stored.getNumChannels(); ++ch)
                stored.copyFrom (ch, 0, audio, ch, 0, audio.getNumSamples());
            const auto file = chainref::storedFile (folder, c);
            if (! write (file, stored, exact))
            {
                std::cerr << "cannot write " << file.getFullPathName() << std::endl;
                status = 1;
                continue;
            }
            std::cout << c.name << ": " << stored.getNumChannels() << " channel(s), peak " << peak << " dBFS"
                      << std::endl;
        }
    }
    return status;
}
