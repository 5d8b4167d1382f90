// Outside audio files built and mutated chunk by chunk and page by page (the
// libFuzzer build adds the mutator of AudioStructureMutator.cxx): WAV and
// AIFF chunk lists with lying sizes and counts, chained Ogg streams whose
// links differ. Each input reaches the impulse-response loader both ways a
// user's file does: as a file on disk the user picks, and as the embedded
// copy of a host state whose path names the response already playing. The
// loader must refuse or play it within a bounded time, and a refused file
// must leave the response that played before.
#include "tests/fuzz/FuzzProcessor.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace grivofuzz
{
namespace
{
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// The suffix a file of these bytes would carry on disk.
const char* suffixOf (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const char*> (bytes.getData());
    if (bytes.getSize() >= 4 && std::memcmp (b, "FORM", 4) == 0)
        return ".aiff";
    if (bytes.getSize() >= 4 && std::memcmp (b, "OggS", 4) == 0)
    {
        const char opus[] = "OpusHead";
        return std::search (b, b + bytes.getSize(), opus, opus + 8) != b + bytes.getSize() ? ".opus" : ".ogg";
    }
    return ".wav";
}

// The response every input starts from: a file on disk, loaded.
struct Playing
{
    juce::File file;
    juce::MemoryBlock bytes;
    juce::MemoryBlock state; // a host state naming that file and embedding it
};

const Playing& playing()
{
    static const Playing made = []
    {
        auto& p = *prepared().processor;
        Playing r;
        r.file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Room.wav");
        {
            // 300 frames of a decaying click, 16-bit mono at 48 kHz.
            juce::WavAudioFormat wav;
            juce::AudioBuffer<float> click (1, 300);
            for (int i = 0; i < 300; ++i)
                click.setSample (0, i, 0.8f * std::exp (-0.01f * (float) i) * std::cos (0.05f * (float) i));
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::MemoryOutputStream (r.bytes, false), 48000.0, 1, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (click, 0, 300);
        }
        if (! writeFile (r.file, r.bytes.getData(), r.bytes.getSize()) || ! p.loadImpulseResponse (r.file))
            std::abort();
        p.getStateInformation (r.state);
        return r;
    }();
    return made;
}

void checkPlaying (GrivoProcessor& p, const char* what)
{
    check (p.irLoaded.load() && p.irData == playing().bytes, what);
}

void checkLoaded (GrivoProcessor& p, const juce::MemoryBlock& bytes)
{
    check (p.irLoaded.load() && p.irData == bytes, "a loaded response keeps its file's bytes");
    p.chain.userIrConvolution.prepare (sampleRate, p.chain.chunkSize);
    const int cap = GrivoProcessor::maxUserResponseSamples (sampleRate);
    check (p.chain.userIrConvolution.getCurrentIRSize() <= cap + cap / 1000 + 8,
           "the loaded response is no longer than plays in real time");
}

// The playing state with the bytes as its embedded response.
juce::MemoryBlock stateEmbedding (const juce::MemoryBlock& bytes)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (playing().state.getData(), (int) playing().state.getSize());
    xml->setAttribute ("irEmbed", GrivoProcessor::packEmbedded (bytes));
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    return state;
}
} // namespace

int audio_structure (const std::uint8_t* data, std::size_t size)
{
    auto& p = *prepared().processor;
    const auto& before = playing();
    if (p.irData != before.bytes)
        p.setStateInformation (before.state.getData(), (int) before.state.getSize());
    checkPlaying (p, "each input starts from the playing response");

    const juce::MemoryBlock bytes (data, size);
    const double started = threadSeconds();

    // Picked from disk, as the editor's chooser hands it over.
    const auto file = before.file.getSiblingFile (juce::String ("Outside") + suffixOf (bytes));
    if (! writeFile (file, data, size))
        std::abort();
    const bool fromDisk = p.loadImpulseResponse (file);
    if (fromDisk)
        checkLoaded (p, bytes);
    else
        checkPlaying (p, "a refused file leaves the response that played");
    runBlock (p);

    // Embedded in a host state whose path names the playing response: a
    // refused copy falls back to that file.
    p.setStateInformation (before.state.getData(), (int) before.state.getSize());
    const auto state = stateEmbedding (bytes);
    p.setStateInformation (state.getData(), (int) state.getSize());
    const bool embedded = p.irData == bytes;
    if (embedded)
        checkLoaded (p, bytes);
    else
        checkPlaying (p, "a refused embedded copy leaves the response its path names");
    check (fromDisk == embedded, "a file loads from disk exactly when it loads from a host state");
    runBlock (p);
    checkSettled (p);

    // Decoding, checking and cutting, both ways, take the loader's thread
    // well under what a host waits for a state: a few seconds even under
    // the sanitizers (the files that once hung it ran for minutes).
    check (threadSeconds() - started < 5.0, "both loads of a file take under five seconds of the loader's time");
    return 0;
}
} // namespace grivofuzz
