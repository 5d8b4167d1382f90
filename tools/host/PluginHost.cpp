/*
 * Hosts a VST3 plug-in without a window and supplies the audio and measurements for trying it out.
 * load creates the instance and keeps the rate and block size; parameters and state can be set
 * from then on, and process prepares the plug-in if needed, then runs a buffer through it in
 * place, block by block. The prepared flag ties prepare, process and release together, so that the
 * plug-in is activated once and released before it is destroyed. Beside this stand functions that
 * read the module's factory and program lists directly through the VST3 interfaces, exchange the
 * component's part of a saved state, and read, synthesise, check and write audio.
 */
#include "tools/host/PluginHost.h"
#include "processor/AudioFileDecoder.h"

#include "files/FileWriting.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <ctime>

namespace juce
{
// The framework's own step of its message loop (in every build, unlike the
// loop with a time limit, which needs modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace grivo::host
{

// Builds the path only, without looking whether it exists: Foo.vst3 gives
// Foo.vst3/Contents/x86_64-linux/Foo.so.
juce::File moduleBinaryOf (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/x86_64-linux")
                 .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

namespace
{
// Writes the 16 bytes in memory order as 32 upper-case digits.
std::string hexOf (const Steinberg::TUID cid)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i)
    {
        // Plain char may be signed, and a negative value would index before the digits. As
        // unsigned, 0xAB gives 10 and 11, so "AB".
        const auto byte = static_cast<unsigned char> (cid[i]);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// The factory's texts are fixed-size fields; one that fills its field need not end in a zero, so
// the capacity stops the scan as well.
std::string textOf (const char* chars, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && chars[n] != 0)
        ++n;
    return std::string (chars, n);
}
} // namespace

// Loads the module by itself, without the framework's host, in the order a VST3 module expects on
// Linux: entry, factory, release of the factory, exit. The library object closes the module when
// the function returns.
bool readFactory (const juce::File& moduleBinary, FactoryInfo& info, juce::String& error)
{
    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*)();

    juce::DynamicLibrary library;
    if (! moduleBinary.existsAsFile() || ! library.open (moduleBinary.getFullPathName()))
    {
        error = "Cannot open the module " + moduleBinary.getFullPathName();
        return false;
    }

    auto entry = reinterpret_cast<EntryFn> (library.getFunction ("ModuleEntry"));
    auto exit = reinterpret_cast<ExitFn> (library.getFunction ("ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn> (library.getFunction ("GetPluginFactory"));
    // All three functions are looked up before the first is called, so a module lacking one is
    // refused with nothing to undo.
    if (entry == nullptr || exit == nullptr || getFactory == nullptr)
    {
        error = "The module lacks the VST3 entry points";
        return false;
    }
    if (! entry (library.getNativeHandle()))
    {
        error = "The module's entry function failed";
        return false;
    }

    // From here on the entry function has succeeded, so both outcomes must reach exit() below; the
    // flag carries the result past it instead of an early return.
    bool ok = false;
    if (auto* factory = getFactory())
    {
        Steinberg::PFactoryInfo fi {};
        factory->getFactoryInfo (&fi);
        info.vendor = textOf (fi.vendor, sizeof (fi.vendor));
        // An info used before does not keep its old classes.
        info.classes.clear();
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo ci {};
            // A class that cannot be read is left out, so the list may be shorter than
            // countClasses() says.
            if (factory->getClassInfo (i, &ci) != Steinberg::kResultOk)
                continue;
            info.classes.push_back ({ hexOf (ci.cid), textOf (ci.category, sizeof (ci.category)),
                                      textOf (ci.name, sizeof (ci.name)) });
        }
        // Has to come before exit(): the factory belongs to the module and must not be used after
        // the module has shut down.
        factory->release();
        ok = true;
    }
    else
    {
        error = "The module returned no factory";
    }
    exit();
    return ok;
}

// Gets the VST3 component out of the framework's instance and asks it for its unit interface. The
// result is empty when the plug-in is not a VST3 one or its component does not offer that
// interface.
std::vector<ProgramList> readProgramLists (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        // Stays null unless the framework calls visitVST3Client, which it does for a VST3
        // instance. The pointer is borrowed and is not released here.
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    plugin.getExtensions (visitor);

    std::vector<ProgramList> lists;
    if (visitor.component == nullptr)
        return lists;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful query hands over a reference, which the release at the end gives back.
    if (visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units))
            != Steinberg::kResultOk
        || units == nullptr)
        return lists;

    // The text must end in a zero, since no length is passed on. The structures it reads are
    // therefore zeroed before each call, and one the plug-in leaves untouched reads as empty.
    auto toUtf8 = [] (const Steinberg::Vst::String128 text) {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)))
            .toStdString();
    };
    for (Steinberg::int32 i = 0; i < units->getProgramListCount(); ++i)
    {
        Steinberg::Vst::ProgramListInfo info {};
        if (units->getProgramListInfo (i, info) != Steinberg::kResultOk)
            continue;
        ProgramList list { toUtf8 (info.name), {} };
        for (Steinberg::int32 k = 0; k < info.programCount; ++k)
        {
            Steinberg::Vst::String128 name {};
            // The result is not looked at: every index gets an entry, so a program's position in
            // the list stays its index in the plug-in.
            units->getProgramName (info.id, k, name);
            list.programs.push_back (toUtf8 (name));
        }
        lists.push_back (std::move (list));
    }
    units->release();
    return lists;
}

// Turns a parameter's string identifier into the decimal text a host sees as its id. A hash of
// 0x80000005, for example, loses its top bit and becomes "5".
juce::String hostParameterId (const juce::String& identifier)
{
    // The framework's VST3 wrapper publishes a parameter under its string
    // identifier's hash, top bit cleared for hosts that mishandle negative ids.
    auto id = static_cast<juce::uint32> (identifier.hashCode()) & 0x7fffffffu;
    return juce::String (id);
}

//==============================================================================
std::unique_ptr<LoadedPlugin> LoadedPlugin::load (const juce::File& bundle, double sampleRate,
                                                  int blockSize, juce::String& error)
{
    // Scans the bundle first, because an instance can only be created from a description found in
    // it. Returns null with error filled when either step fails.
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "No VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<LoadedPlugin> loaded (new LoadedPlugin());
    // A bundle with several plug-ins gives its first one.
    loaded->desc = *types.getFirst();
    // Kept for prepare(), which activates the plug-in with them later; process also takes block as
    // its largest block size.
    loaded->rate = sampleRate;
    loaded->block = blockSize;
    loaded->instance = format.createInstanceFromDescription (loaded->desc, sampleRate, blockSize, error);
    if (loaded->instance == nullptr)
    {
        // The framework's own message is kept when it gave one.
        if (error.isEmpty())
            error = "The plug-in could not be instantiated";
        return nullptr;
    }
    return loaded;
}

// Resources are released while the instance still exists. When load fails, this runs with a null
// instance, which release() allows for.
LoadedPlugin::~LoadedPlugin()
{
    release();
    instance.reset();
}

// Looks through all identifiers before any name, so an identifier wins over another parameter's
// equal name. Among equal names the first is taken; null when nothing matches.
juce::AudioProcessorParameter* LoadedPlugin::findParameter (const juce::String& identifierOrName) const
{
    const auto hostId = hostParameterId (identifierOrName);
    for (auto* p : instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == hostId)
                return p;
    for (auto* p : instance->getParameters())
        if (p->getName (1024) == identifierOrName)
            return p;
    return nullptr;
}

// The texts of a stepped parameter, in step order, found by asking for the text at each step's
// normalised value: three steps are asked at 0, 0.5 and 1. Empty for a continuous parameter, which
// setParameter takes as the sign to read a number.
juce::StringArray LoadedPlugin::optionTexts (const juce::AudioProcessorParameter& p)
{
    juce::StringArray options;
    const int n = p.getNumSteps();
    // Fewer than two steps would divide by zero below, and the upper bound keeps a finely stepped
    // parameter from being listed as thousands of options.
    if (! p.isDiscrete() || n < 2 || n > 4096)
        return options;
    for (int i = 0; i < n; ++i)
        options.add (p.getText (static_cast<float> (i) / static_cast<float> (n - 1), 1024));
    return options;
}

// Finds the parameter, turns the text into a normalised value and sends it as a host would. On
// failure error is filled and the parameter keeps its value.
bool LoadedPlugin::setParameter (const juce::String& identifierOrName, const juce::String& valueText,
                                 juce::String& error)
{
    auto* p = findParameter (identifierOrName);
    if (p == nullptr)
    {
        error = "No parameter " + identifierOrName;
        return false;
    }

    float normalised = -1.0f;
    const auto options = optionTexts (*p);
    if (! options.isEmpty())
    {
        // The option's exact text is tried first and a plain number is then an index from 0, so an
        // option called "2" wins over the option at index 2.
        int index = options.indexOf (valueText);
        if (index < 0 && valueText.containsOnly ("0123456789"))
            index = valueText.getIntValue();
        if (index < 0 || index >= options.size())
        {
            error = "'" + valueText + "' is not an option of " + identifierOrName + " ("
                    + options.joinIntoString (", ") + ")";
            return false;
        }
        // The reverse of the step spacing in optionTexts: index 1 of three options gives 0.5.
        normalised = static_cast<float> (index) / static_cast<float> (options.size() - 1);
    }
    else
    {
        // Looks at the characters only, to stop words from reaching the conversion; what the
        // number means is left to the plug-in's own parser.
        if (! valueText.trim().containsOnly ("0123456789.-+eE"))
        {
            error = "'" + valueText + "' is not a number";
            return false;
        }
        // The plug-in converts from its own unit to 0..1. A result beyond either end is held at
        // that end and not refused.
        normalised = juce::jlimit (0.0f, 1.0f, p->getValueForText (valueText.trim()));
    }

    // The gesture brackets the change the way a host reports a control being touched, moved and
    // let go.
    p->beginChangeGesture();
    p->setValueNotifyingHost (normalised);
    p->endChangeGesture();
    return true;
}

// Does nothing when already prepared, so process can call it every time. A new rate or block size
// therefore needs the overload below.
void LoadedPlugin::prepare()
{
    if (prepared)
        return;
    // Before prepareToPlay, because the bus layout has to be settled by the time the plug-in is
    // activated.
    instance->enableAllBuses();
    instance->prepareToPlay (rate, block);
    prepared = true;
    // A plug-in learns its latency while it is activated and tells the host
    // by asking for a restart of its component, which the framework's host
    // handles on a later turn of the message loop: until then the instance
    // reports the latency it had before. Those turns are taken here, so that
    // what follows sees what a host sees once it is running. The bound only
    // keeps a plug-in that posts message after message from holding us.
    for (int turn = 0; turn < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++turn)
    {
    }
}

// Released first: prepare() would return at once on a prepared plug-in, and the new values would
// never reach it.
void LoadedPlugin::prepare (double sampleRate, int maximumBlockSize)
{
    release();
    rate = sampleRate;
    block = maximumBlockSize;
    prepare();
}

// Can be called repeatedly, before any prepare() and with a null instance; only a prepared plug-in
// is told to release.
void LoadedPlugin::release()
{
    if (prepared && instance != nullptr)
        instance->releaseResources();
    prepared = false;
}

double LoadedPlugin::process (juce::AudioBuffer<float>& audio)
{
    return process (audio, { block });
}

// Runs the whole buffer through the plug-in in place and returns the CPU seconds spent. The block
// sizes are taken in turn and repeated: {64, 1000} with a block of 256 over 500 samples gives 64,
// 256, 64 and 116.
double LoadedPlugin::process (juce::AudioBuffer<float>& audio, const std::vector<int>& blockSizes)
{
    // Comes before the channel counts are read, since enabling the buses can change them.
    prepare();
    const int inputs = instance->getTotalNumInputChannels();
    // The plug-in reads its input from and writes its output to the same buffer, which therefore
    // needs the larger of the two counts.
    const int channels = juce::jmax (inputs, instance->getTotalNumOutputChannels());
    // Missing channels are added as silence, and those that are inputs then get a copy of the last
    // channel there was: a mono file feeds both sides of a stereo input.
    if (audio.getNumChannels() < channels)
    {
        const int had = audio.getNumChannels();
        audio.setSize (channels, audio.getNumSamples(), true, true, false);
        for (int ch = had; ch < channels; ++ch)
            if (ch < inputs && had > 0)
                audio.copyFrom (ch, 0, audio, had - 1, 0, audio.getNumSamples());
    }

    juce::AudioBuffer<float> work (channels, block);
    juce::MidiBuffer midi;
    const double cpuStart = processCpuSeconds();
    size_t turn = 0;
    for (int pos = 0, n = 0; pos < audio.getNumSamples(); pos += n)
    {
        // Held between 1 and the size the plug-in was prepared for: 0 would never move pos on, and
        // a larger block would break what prepareToPlay was told.
        const int wanted = blockSizes.empty() ? block : juce::jlimit (1, block, blockSizes[turn++ % blockSizes.size()]);
        n = juce::jmin (wanted, audio.getNumSamples() - pos);
        // The last flag keeps the memory allocated above, so changing the block size does not
        // allocate inside the measured loop.
        work.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
        {
            // Channels that are only outputs are cleared, or the previous block's output would
            // still be in them.
            if (ch < inputs)
                work.copyFrom (ch, 0, audio, ch, pos, n);
            else
                work.clear (ch, 0, n);
        }
        // The plug-in may leave events of its own in the buffer; they must not come back as input
        // to the next block.
        midi.clear();
        instance->processBlock (work, midi);
        for (int ch = 0; ch < channels; ++ch)
            audio.copyFrom (ch, pos, work, ch, 0, n);
    }
    const double cpu = processCpuSeconds() - cpuStart;

    const int outputs = instance->getTotalNumOutputChannels();
    // Drops the channels beyond the plug-in's outputs. A plug-in with no outputs leaves the
    // buffer's channels as they are.
    if (outputs > 0 && outputs < audio.getNumChannels())
        audio.setSize (outputs, audio.getNumSamples(), true, false, false);
    return cpu;
}

// The state in the framework's host format, which wraps the component's own bytes;
// componentStateOf takes those out.
juce::MemoryBlock LoadedPlugin::saveState() const
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    return state;
}

void LoadedPlugin::restoreState (const juce::MemoryBlock& state)
{
    instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

// Error is overwritten in either case with the write's message.
bool LoadedPlugin::saveStateFile (const juce::File& file, juce::String& error) const
{
    const auto state = saveState();
    const auto written = grivo::writeFileReplacing (file, state);
    error = written.getErrorMessage();
    return written.wasOk();
}

// A missing, unreadable or empty file is refused before the plug-in is touched. True means the
// bytes were handed over: the framework's call does not say whether the plug-in accepted them.
bool LoadedPlugin::restoreStateFile (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock state;
    if (! file.existsAsFile() || ! file.loadFileAsData (state) || state.isEmpty())
    {
        error = "Cannot read the state file " + file.getFullPathName();
        return false;
    }
    restoreState (state);
    return true;
}

// The host state is XML in the framework's binary form, with the component's bytes as base64 text
// in an IComponent element. The result is empty when the XML, the element or valid base64 is
// missing.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = head->getChildByName ("IComponent"))
            if (! component.fromBase64Encoding (child->getAllSubText()))
                component.reset();
    return component;
}

// The counterpart of componentStateOf: puts other component bytes into a host state and keeps its
// remaining elements. A state that does not parse is replaced by a new root holding only the
// component.
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& componentState)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr)
        head = std::make_unique<juce::XmlElement> ("VST3PluginState");
    auto* child = head->getChildByName ("IComponent");
    if (child == nullptr)
        child = head->createNewChildElement ("IComponent");
    // The old text has to go first, or the new base64 would be added after it and be read together
    // with it.
    child->deleteAllChildElements();
    child->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*head, out);
    return out;
}

//==============================================================================
namespace
{
// Small seeded generator: the test signal must be the same on every machine.
struct Lcg
{
    juce::uint32 state;
    float next()
    {
        // Unsigned arithmetic wraps at 32 bits, which is defined and the same everywhere.
        state = state * 1664525u + 1013904223u;
        // Uses the upper 24 bits, which a float holds exactly, and maps them to -1 up to just
        // below 1: a state of 0x80000000 gives 0.
        return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }
};

// One plucked string: a noise burst circulating in a delay line of one
// period, averaged and damped on every pass, like a string losing its highs.
void pluck (std::vector<float>& out, double sampleRate, int start, double hz, float level,
            double decaySeconds, juce::uint32 seed)
{
    // The delay line's length sets the pitch, rounded to whole samples: 110 Hz at 48000 gives 436.
    // At least 2, so that each sample has a neighbour to be averaged with.
    const int period = juce::jmax (2, static_cast<int> (std::lround (sampleRate / hz)));
    std::vector<float> line (static_cast<size_t> (period));
    Lcg noise { seed };
    // A softened burst: the pick's attack without the harshness of white noise.
    float smooth = 0.0f;
    for (auto& s : line)
    {
        smooth = 0.5f * smooth + 0.5f * noise.next();
        s = smooth;
    }
    const double loopsPerSecond = sampleRate / period;
    // The factor per pass that leaves a thousandth, -60 dB, after decaySeconds. For 110 Hz at
    // 48000 and 2.5 s that is about 275 passes at 0.975 each; the averaging makes the highs fade
    // sooner.
    const auto damping = static_cast<float> (std::pow (0.001, 1.0 / (decaySeconds * loopsPerSecond)));
    // The string sounds until the buffer ends. The caller makes sure that start lies inside it.
    const int length = static_cast<int> (out.size()) - start;
    size_t pos = 0;
    for (int i = 0; i < length; ++i)
    {
        const size_t nextPos = (pos + 1) % line.size();
        const float value = line[pos];
        line[pos] = damping * 0.5f * (value + line[nextPos]);
        pos = nextPos;
        // Added to what is there, so that strings overlap and ring on together.
        out[static_cast<size_t> (start + i)] += level * value;
    }
}
} // namespace

// Repeats a four-second pattern, two chords of one second and eight notes of a quarter, until
// seconds is reached, then scales the whole to peak. At 5 seconds the second pass gets only its
// first chord.
juce::AudioBuffer<float> synthesiseGuitar (double sampleRate, double seconds, int channels, float peak)
{
    const int total = juce::jmax (1, static_cast<int> (std::lround (sampleRate * seconds)));
    std::vector<float> mono (static_cast<size_t> (total), 0.0f);

    // E minor and A chords strummed down, then a short single-note line.
    const double chordE[] = { 82.41, 123.47, 164.81, 196.00, 246.94, 329.63 };
    const double chordA[] = { 110.00, 164.81, 220.00, 277.18, 329.63 };
    const double line[] = { 196.00, 220.00, 246.94, 293.66, 329.63, 293.66, 246.94, 220.00 };

    juce::uint32 seed = 12345u;
    double t = 0.0;
    auto at = [&] (double when) { return static_cast<int> (when * sampleRate); };
    while (t < seconds)
    {
        for (int chord = 0; chord < 2 && t < seconds; ++chord)
        {
            const double* notes = chord == 0 ? chordE : chordA;
            const int count = chord == 0 ? 6 : 5;
            for (int s = 0; s < count; ++s)
            {
                // The strings of a chord start 12 ms apart, so the sixth one of the first chord
                // comes 60 ms after the first.
                const int start = at (t + 0.012 * s);
                // The single-note line runs to its end even when t has passed the end of the
                // signal, and a chord's later strings may fall beyond it too, so each start is
                // checked before anything is written.
                if (start < total)
                    pluck (mono, sampleRate, start, notes[s], 0.3f, 2.5, seed++);
            }
            t += 1.0;
        }
        for (double hz : line)
        {
            const int start = at (t);
            if (start < total)
                pluck (mono, sampleRate, start, hz, 0.5f, 1.2, seed++);
            t += 0.25;
        }
    }

    float maxAbs = 0.0f;
    for (float s : mono)
        maxAbs = std::max (maxAbs, std::abs (s));
    // A signal of pure silence stays silent instead of dividing by zero.
    const float scale = maxAbs > 0.0f ? peak / maxAbs : 0.0f;

    juce::AudioBuffer<float> audio (juce::jmax (1, channels), total);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < total; ++i)
            audio.setSample (ch, i, mono[static_cast<size_t> (i)] * scale);
    return audio;
}

// Decodes the file from memory. The audio and its rate are assigned only on success, so a failure
// leaves the caller's values as they were.
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate,
                    juce::String& error)
{
    // Through the system's decoder program, as the plug-in decodes outside
    // audio: the framework's readers hang or crash on hostile metadata
    // chunks, and the decoder library was found to hang on some too.
    constexpr juce::int64 maxInputBytes = juce::int64 (1) << 30;
    juce::MemoryBlock bytes;
    // The size is checked before loading, so a file above 1 GiB is never brought into memory.
    if (! file.existsAsFile() || file.getSize() > maxInputBytes || ! file.loadFileAsData (bytes))
    {
        error = "Cannot read audio from " + file.getFullPathName();
        return false;
    }
    grivo::AudioFileBounds bounds;
    // The channel limit equals the number to keep, so the two bounds agree on up to 64 channels.
    bounds.maxChannels = bounds.channelsToKeep = 64;
    bounds.minSampleRate = 1.0;
    bounds.maxFrames = bounds.maxDecodedFrames = juce::int64 (1) << 31;
    auto decoded = grivo::decodeAudioFile (bytes.getData(), bytes.getSize(), bounds);
    if (! decoded.decoded())
    {
        error = "Cannot read audio from " + file.getFullPathName() + ": " + decoded.refusal;
        return false;
    }
    audio = std::move (decoded.samples);
    sampleRate = decoded.sampleRate;
    return true;
}

// Writes 24-bit samples. The parent folder is created when it does not exist.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                   juce::String& error)
{
    // Encoded in memory, then written in one replacement: a failed write
    // keeps the file that was there.
    juce::MemoryBlock encoded;
    {
        // The writer and its stream live only in this block: encoded has its final content and
        // size once both are destroyed, so it must not be used before.
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::MemoryOutputStream> (encoded, false);
        // On failure the writer is null and the stream still belongs to its pointer, which frees
        // it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned> (audio.getNumChannels()),
                                 24, {}, 0));
        if (writer == nullptr)
        {
            error = "Cannot create a WAV writer for " + file.getFullPathName();
            return false;
        }
        stream.release(); // the writer owns the stream now
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            error = "Writing " + file.getFullPathName() + " failed";
            return false;
        }
    } // the writer completes the header as it goes
    file.getParentDirectory().createDirectory();
    const auto written = grivo::writeFileReplacing (file, encoded);
    error = written.getErrorMessage();
    return written.wasOk();
}

// True when no sample is NaN or infinite; an empty buffer passes.
bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* data = audio.getReadPointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                return false;
    }
    return true;
}

// CPU time used by all threads of the process so far, so a plug-in's worker threads count and time
// spent waiting does not. Only the difference of two calls is a measurement.
double processCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double> (ts.tv_sec) + 1.0e-9 * static_cast<double> (ts.tv_nsec);
}

} // namespace grivo::host
