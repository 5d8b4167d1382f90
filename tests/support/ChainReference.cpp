/*
 * Turns a table of named parameter sets into audio that should come out the same on each run.
 * makeCases builds the table once, composing settings from small lists of id and value pairs, and
 * cases hands it out. render takes one entry, sets up a new GrivoProcessor, feeds it a synthesised
 * pluck block by block and collects the two output channels. Repeatability rests on three things:
 * the seeded input, the stopped clock and a processor that no other case has touched. Setup has a
 * fixed order: parameters, then the capture, then prepareToPlay, then the blocks with their timed
 * changes.
 */
#include "tests/support/ChainReference.h"

#include "amp/AmpRegistry.h"
#include "amp/pedals/PedalDefs.h"
#include "tests/support/nam/ArchitectureDocuments.h"
#include "tests/support/nam/ModelDocuments.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace chainref
{
namespace
{
// Types count from 1, so type 1 reads pedalDefs()[0]; the index isn't checked, and a type of 0
// must not be passed. Slot 3 yields "slot3.type" followed by "slot3.k1", "slot3.k2" and so on,
// each knob at its pedal's default.
std::vector<std::pair<std::string, float>> pedalInSlot (int slot, int type)
{
    const auto prefix = "slot" + std::to_string (slot);
    std::vector<std::pair<std::string, float>> s { { prefix + ".type", (float) type } };
    const auto& knobs = pedalDefs()[(size_t) (type - 1)].knobs;
    for (size_t k = 0; k < knobs.size(); ++k)
        s.push_back ({ prefix + ".k" + std::to_string (k + 1), (float) knobs[k].defaultValue });
    return s;
}

// Order is kept and render applies settings from front to back, so where both lists hold the same
// id, the value from b wins.
std::vector<std::pair<std::string, float>> joined (std::vector<std::pair<std::string, float>> a,
                                                   const std::vector<std::pair<std::string, float>>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The heavy setting of the chain benchmark: sixteen pedals, both microphones
// blended and the limiter on.
std::vector<std::pair<std::string, float>> heavySetting()
{
    // One type per slot: the loop below reads exactly sixteen entries, so the two must change
    // together.
    static const int pedals[] = { 1, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 21 };
    std::vector<std::pair<std::string, float>> s;
    for (int slot = 1; slot <= 16; ++slot)
        s = joined (s, pedalInSlot (slot, pedals[slot - 1]));
    return joined (s, { { "micA.position", 0.5f }, { "mic.blend", 50.0f }, { "limiter", 1.0f } });
}

// The amplifier loop has to run first, since it finds the positions in `clean` and `capture` that
// later cases use. Names also become file names, so they must stay unique.
std::vector<Case> makeCases()
{
    std::vector<Case> all;
    const auto& factories = amp::ampFactories();
    int clean = 0, capture = 0;
    for (size_t a = 0; a < factories.size(); ++a)
    {
        // An amplifier is built just to ask for its id. Its position in the list is what the "amp"
        // parameter takes, so looking it up by id keeps these cases right when the list is
        // reordered.
        const auto id = factories[a]()->id();
        if (id == "black65") clean = (int) a;
        // The capture amplifier is silent without a capture: the capture
        // cases below play it.
        if (id == "nam")
        {
            capture = (int) a;
            continue;
        }
        for (int quality : { 1, 2 })
            all.push_back ({ "amp-" + id + (quality == 1 ? "-eco" : "-high"), quality, false, Capture::none,
                             { { "amp", (float) a } }, {} });
    }
    const std::pair<Capture, const char*> captures[] { { Capture::waveNet, "wavenet" }, { Capture::a2WaveNet, "a2" },
                                                       { Capture::lstm, "lstm" } };
    // The A2 test capture is loud: at the factory output its attack, now played
    // with the tone knobs in place from the first block, would pass full scale.
    for (const auto& [kind, name] : captures)
    {
        std::vector<std::pair<std::string, float>> settings { { "amp", (float) capture } };
        if (kind == Capture::a2WaveNet)
            settings.push_back ({ "output", -16.0f });
        all.push_back ({ std::string ("capture-") + name, 2, false, kind, settings, {} });
    }

    // Pedals in front of the clean amplifier, where their own sound shows.
    for (int type = 1; type <= (int) pedalDefs().size(); ++type)
        all.push_back ({ std::string ("pedal-") + pedalDefs()[(size_t) (type - 1)].id, 2, false, Capture::none,
                         joined ({ { "amp", (float) clean } }, pedalInSlot (1, type)), {} });

    // The enum value goes into both the parameter and the name, so skipping CustomIR leaves a gap
    // in the numbering instead of shifting the later cabinets.
    for (int cab = 0; cab <= amp::Cab::LineOut; ++cab)
        if (cab != amp::Cab::CustomIR)
            all.push_back ({ "cab-" + std::to_string (cab), 2, false, Capture::none, { { "cab", (float) cab } }, {} });

    const std::vector<std::pair<const char*, std::vector<std::pair<std::string, float>>>> mics {
        { "mic-a-ribbon-edge", { { "micA.type", 1.0f }, { "micA.position", 0.9f } } },
        { "mic-a-condenser-far", { { "micA.type", 2.0f }, { "micA.distance", 1.0f }, { "micA.position", 0.0f } } },
        { "mic-blend-half", { { "mic.blend", 50.0f } } },
        { "mic-blend-b-condenser", { { "mic.blend", 100.0f }, { "micB.type", 2.0f }, { "micB.position", 0.2f } } },
    };
    for (const auto& [name, s] : mics)
        all.push_back ({ name, 2, false, Capture::none, s, {} });

    all.push_back ({ "heavy-high", 2, false, Capture::none, heavySetting(), {} });
    all.push_back ({ "heavy-eco", 1, false, Capture::none, heavySetting(), {} });
    all.push_back ({ "heavy-high-dual", 2, true, Capture::none, heavySetting(), {} });
    all.push_back ({ "factory-high-dual", 2, true, Capture::none, {}, {} });
    all.push_back ({ "factory-eco-dual", 1, true, Capture::none, {}, {} });
    // This 4 is a fixed position in the amplifier list, unlike `clean`: reordering the list
    // changes which amplifier is played here.
    all.push_back ({ "stereo-amp-dual", 2, true, Capture::none, { { "amp", 4.0f } }, {} });
    all.push_back ({ "limiter-off-hot", 2, false, Capture::none,
                     { { "limiter", 0.0f }, { "output", -4.0f }, { "input", 6.0f } }, {} });
    all.push_back ({ "limiter-hot", 2, false, Capture::none, { { "output", -3.0f }, { "input", 12.0f } }, {} });
    all.push_back ({ "gate", 2, false, Capture::none, { { "gate", -40.0f } }, {} });

    // Fades: a type change cross-fades the slot, switching it off fades it
    // out and clears it, switching amplifier or cabinet fades between them.
    all.push_back ({ "fade-pedal-type", 2, false, Capture::none,
                     joined ({ { "amp", (float) clean } }, pedalInSlot (1, 3)),
                     { { 30, "slot1.type", 13.0f }, { 60, "slot1.on", 0.0f }, { 80, "slot1.on", 1.0f } } });
    all.push_back ({ "fade-pedal-dual", 2, true, Capture::none, joined (pedalInSlot (2, 9), pedalInSlot (5, 16)),
                     { { 20, "slot2.on", 0.0f }, { 50, "slot5.type", 0.0f }, { 70, "slot2.on", 1.0f } } });
    all.push_back ({ "fade-amp", 2, false, Capture::none, {}, { { 40, "amp", (float) clean } } });
    all.push_back ({ "fade-cab", 2, false, Capture::none, {}, { { 40, "cab", 0.0f }, { 70, "cab", 12.0f } } });
    all.push_back ({ "gain-moves", 2, false, Capture::none, {},
                     { { 20, "input", -12.0f }, { 40, "output", -20.0f }, { 60, "mic.blend", 80.0f } } });
    return all;
}

// Takes the value in the parameter's own units and normalises it, as the host-facing setter
// expects 0 to 1. An unknown id throws, so a misspelt setting can't quietly render the defaults.
void setParam (GrivoProcessor& p, const juce::String& id, float value)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    if (param == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

nlohmann::json captureDocument (Capture capture)
{
    switch (capture)
    {
        case Capture::waveNet: return namtest::waveNetDocument (namtest::mediumWaveNet(), 7);
        case Capture::a2WaveNet: return namtest::waveNetDocument (namtest::a2WaveNet (8), 7);
        case Capture::lstm: return namtest::lstmDocument (namtest::LstmShape { 1, 1, 16, 1, 1 }, 7);
        case Capture::none: break;
    }
    return {};
}

// The renders must not depend on how fast the machine is: the neural
// watchdog reads this clock, which never moves.
std::int64_t stoppedClock() { return 0; }
} // namespace

const std::vector<Case>& cases()
{
    // Built on the first call and kept until the program ends, so references to the cases stay
    // valid.
    static const std::vector<Case> all = makeCases();
    return all;
}

std::vector<float> pluckedString (int frames, double frequency, float peak, unsigned seed)
{
    // The delay holds a whole number of samples, so the pitch is approximate: 48000 / 110 = 436.4
    // becomes 436. At least two samples are kept.
    const int period = juce::jmax (2, (int) std::lround (sampleRate / frequency));
    std::vector<float> line ((size_t) period);
    // A fixed linear congruential generator, so that every platform's
    // standard library makes the same burst.
    std::uint32_t state = seed;
    for (auto& x : line)
    {
        // The state wraps modulo 2^32 by unsigned arithmetic. Its upper 24 bits are scaled to run
        // from -1 to just below 1, and a float holds each of those steps exactly.
        state = state * 1664525u + 1013904223u;
        x = (float) ((double) (state >> 8) / (double) (1u << 24) * 2.0 - 1.0);
    }
    std::vector<float> out ((size_t) frames);
    float previous = 0.0f;
    for (int i = 0; i < frames; ++i)
    {
        // The old value is read out before its filtered replacement is stored for the next pass,
        // so the first period is the raw burst. With y = 1 and previous = 0, the slot becomes
        // 0.498.
        auto& slot = line[(size_t) (i % period)];
        const float y = slot;
        // Averaging neighbours is the string's loss of treble; 0.996 its decay.
        slot = 0.996f * 0.5f * (y + previous);
        previous = y;
        out[(size_t) i] = y;
    }
    // Scaling comes last because the burst's own maximum depends on the seed. Later passes only
    // shrink the signal, so the largest sample lies in the first period.
    float largest = 0.0f;
    for (float x : out)
        largest = juce::jmax (largest, std::abs (x));
    for (auto& x : out)
        x *= peak / largest;
    return out;
}

juce::AudioBuffer<float> render (const Case& c)
{
    GrivoProcessor p;
    p.microsecondClock = &stoppedClock;
    p.quality = c.quality;
    setParam (p, "dualmono", c.dualMono ? 1.0f : 0.0f);
    for (const auto& [id, value] : c.settings)
        setParam (p, id, value);
    if (c.capture != Capture::none)
    {
        // The document is passed as text, and an empty message means it was accepted. Throwing on
        // a refusal keeps a render without its capture from passing as the real one.
        const auto message = p.loadNamFromText (captureDocument (c.capture).dump(),
                                                juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                    .getChildFile ("capture.nam"),
                                                false);
        if (message.isNotEmpty())
            throw std::runtime_error ("capture refused: " + message.toStdString());
    }
    p.prepareToPlay (sampleRate, blockSize);

    // 10^(-12/20) is about 0.251 of full scale.
    const float peak = (float) std::pow (10.0, -12.0 / 20.0);
    const auto left = pluckedString (numFrames, 110.0, peak, 1);
    // Mono playing averages the inputs: the same pluck on both keeps its level.
    const auto right = c.dualMono ? pluckedString (numFrames, 146.83, peak, 2) : left;

    juce::AudioBuffer<float> out (2, numFrames), block (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        // Changes for the same block are applied in list order, before its audio goes in.
        for (const auto& change : c.changes)
            if (change.block == b)
                setParam (p, change.id, change.value);
        // processBlock writes its output over the input, so both channels must be refilled on each
        // pass.
        block.copyFrom (0, 0, left.data() + b * blockSize, blockSize);
        block.copyFrom (1, 0, right.data() + b * blockSize, blockSize);
        p.processBlock (block, midi);
        out.copyFrom (0, b * blockSize, block, 0, 0, blockSize);
        out.copyFrom (1, b * blockSize, block, 1, 0, blockSize);
    }
    return out;
}

juce::File storedFile (const juce::File& folder, const Case& c)
{
    // Renaming a case makes it look for a different file, so its stored render has to be renamed
    // or made again.
    return folder.getChildFile (juce::String (c.name) + ".wav");
}

double peakDb (const juce::AudioBuffer<float>& buffer)
{
    float largest = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        largest = juce::jmax (largest, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    // The floor avoids the logarithm of zero, and an empty buffer gets it too. A largest sample of
    // 0.5 gives about -6.02.
    return largest > 0.0f ? 20.0 * std::log10 ((double) largest) : -200.0;
}
} // namespace chainref
