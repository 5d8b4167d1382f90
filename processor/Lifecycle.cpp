// Construction, destruction and the framework's fixed questions.
#include "processor/GrivoProcessor.h"
#include "processor/TailLength.h"
#include "amp/cabinet/CabinetIR.h"
#include "files/UserFiles.h"

#include "amp/models/NamModel.h"
#include "midi/MidiControl.h"
#include "nam/RealFft.h"

#include <cmath>

namespace
{
// Sets up the plug-in's processor, takes it down again, and answers the host's standing questions
// about buses, programs, bypass and tail. Construction reads the stored settings, makes a left and
// a right instance of each amplifier, and caches pointers to the parameters' raw atomic values,
// which the tail answer later loads without looking anything up by name. Order matters: FFT
// planning is made thread safe before any model exists, and the remembered preset is loaded last,
// when the pointers and guards are in place. Running standalone changes the default input width,
// adds the MIDI control and lets only the first processor restore a preset.
bool isStandalone()
{
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
}

} // namespace

// Evaluated as the argument of the base class constructor, before any member exists, so it must
// not read processor state. The standalone program starts with one input channel, a hosted plug-in
// with two; the output is stereo either way.
juce::AudioProcessor::BusesProperties GrivoProcessor::makeBuses()
{
    const auto input = isStandalone() ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    return juce::AudioProcessor::BusesProperties()
        .withInput ("Input", input, true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

namespace
{
// The result may be null, so callers test it and otherwise keep the values their members already
// have.
std::unique_ptr<juce::XmlElement> readSettingsFile()
{
    return grivo::readSettingsXmlFile (GrivoProcessor::getDataFolder().getChildFile ("Settings.xml"));
}

// Only the first processor of a standalone process restores the last preset.
std::atomic<int>& standaloneInstances()
{
    // The count only ever goes up, so a processor created after the first one was destroyed still
    // counts as a later one.
    static std::atomic<int> count { 0 };
    return count;
}
} // namespace

GrivoProcessor::GrivoProcessor()
    : juce::AudioProcessor (makeBuses()),
      parameters (*this, nullptr, juce::Identifier ("Grivo"), createLayout())
{
    // Before any model is prepared: models load on more than one thread.
    nam::make_fft_planning_thread_safe();
    tunerRing.reset (new std::atomic<float>[tunerRingSize]);
    // Allocating the array with new does not by itself give the atomics a value in every language
    // version, so each is stored explicitly before anything can read it.
    for (int i = 0; i < tunerRingSize; ++i)
        tunerRing[(size_t) i].store (0.0f, std::memory_order_relaxed);
    for (auto& v : pedalGainReductionDb) v.store (0.0f, std::memory_order_relaxed);
    for (auto& v : pedalLevelDb) v.store (0.0f, std::memory_order_relaxed);

    // The value is held to 1 or 2: a stored 5 becomes 2, a stored 0 becomes 1, and a file without
    // the attribute gives 2.
    if (auto settings = readSettingsFile())
        quality = juce::jlimit (1, 2, settings->getIntAttribute ("quality", 2));

    // Each factory is called twice, once for the left channel and once for the right. The three
    // vectors grow together, so one index names the same amplifier in ampSlots, ampInfos and
    // rightAmps.
    for (auto& factory : amp::ampFactories())
    {
        Slot slot;
        slot.model = factory();
        const auto id = juce::String (slot.model->id());
        AmpInfo info;
        info.id = id;
        info.name = juce::String (slot.model->name());
        info.description = juce::String (slot.model->description());
        info.params = slot.model->params();
        info.theme = slot.model->theme();
        info.preferredCabinet = slot.model->preferredCabinet();
        info.family = slot.model->family();
        slot.isNam = (id == "nam");
        // The parameter's ID is the amplifier's ID, a dot and the spec's ID. The pointers are
        // pushed in the order of info.params, and getTailLengthSeconds relies on that when it uses
        // one index for both lists.
        for (const auto& spec : info.params)
            slot.params.push_back (parameters.getRawParameterValue (id + "." + juce::String (spec.id)));
        ampSlots.push_back (std::move (slot));
        ampInfos.push_back (std::move (info));
        rightAmps.push_back (factory());
    }

    ampParam = parameters.getRawParameterValue ("amp");
    inputParam = parameters.getRawParameterValue ("input");
    gateParam = parameters.getRawParameterValue ("gate");
    outputParam = parameters.getRawParameterValue ("output");
    cabParam = parameters.getRawParameterValue ("cab");
    limiterParam = parameters.getRawParameterValue ("limiter");
    bypassParam = parameters.getRawParameterValue ("bypass");
    dualMonoParam = parameters.getRawParameterValue ("dualmono");
    // One guard per ranged parameter, given the raw value to watch and the default in the
    // parameter's own units rather than 0 to 1. The listener list holds plain pointers, so the
    // guards live behind unique_ptr, which keeps their addresses fixed while the vector grows.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (auto* raw = parameters.getRawParameterValue (ranged->getParameterID()))
            {
                paramGuards.push_back (std::make_unique<ParamGuard> (ranged->getParameterID(), *raw,
                                                                     ranged->convertFrom0to1 (ranged->getDefaultValue()),
                                                                     nonFiniteParamSent));
                parameters.addParameterListener (ranged->getParameterID(), paramGuards.back().get());
            }

    if (auto settings = readSettingsFile())
    {
        const double stored = settings->getDoubleAttribute ("autoGainDb", 0.0); // "nan" parses as a number
        // Finiteness is tested before clamping because a NaN compares false with both limits and
        // would pass through. A stored 30 becomes 24, and a NaN becomes 0.
        autoGainOffsetDb = std::isfinite (stored) ? juce::jlimit (-24.0f, 24.0f, (float) stored) : 0.0f;
        // The file holds an on/off number, while the member uses 2 for on and 0 for off.
        autoGainMode = settings->getIntAttribute ("autoGain", 0) != 0 ? 2 : 0;
    }

    static const char* const micSuffixes[] = { ".type", ".position", ".distance" };
    for (int i = 0; i < 3; ++i)
    {
        micAParams[(size_t) i] = parameters.getRawParameterValue (juce::String ("micA") + micSuffixes[i]);
        micBParams[(size_t) i] = parameters.getRawParameterValue (juce::String ("micB") + micSuffixes[i]);
    }
    micBlendParam = parameters.getRawParameterValue ("mic.blend");
    // The IDs count from one and the arrays from zero: s = 0 with k = 0 reads "slot1.k1", and s =
    // 15 with k = 7 reads "slot16.k8".
    for (int s = 0; s < 16; ++s)
    {
        const auto prefix = "slot" + juce::String (s + 1);
        auto& p = slotParams[(size_t) s];
        p.type = parameters.getRawParameterValue (prefix + ".type");
        p.on = parameters.getRawParameterValue (prefix + ".on");
        for (int k = 0; k < 8; ++k)
            p.knobs[(size_t) k] = parameters.getRawParameterValue (prefix + ".k" + juce::String (k + 1));
        p.ratio = parameters.getRawParameterValue (prefix + ".ratio");
    }
    boostBrightParam = parameters.getRawParameterValue ("boost.bright");

    // The tail's one-off measurement of the reverb tank, here rather than
    // on whichever thread a host first asks on.
    grivo::springTailSeconds (0.0f);

    parameters.state.setProperty ("layout", 8, nullptr);
    constructedAtMs = juce::Time::getMillisecondCounter();
    autoGainSavePoller.startTimer (100);

    if (isStandalone())
    {
        midiControl = std::make_unique<MidiControl> (*this);
        // fetch_add returns the count before the increment, so the first standalone processor sees
        // 0 and carries on to the preset, while the second sees 1 and returns early. The MIDI
        // control is created above this test, so both have one.
        if (standaloneInstances().fetch_add (1) > 0)
        {
            rememberLastPreset ({});
            return;
        }
    }

    const auto lastPreset = grivo::rememberedPresetName (lastPresetFile(), getDataFolder().getChildFile ("Presets"));
    // A remembered preset that fails to load is forgotten, so the next start does not try the same
    // one again.
    if (lastPreset.isNotEmpty() && ! loadPreset (lastPreset))
        lastPresetFile().deleteFile();
}

GrivoProcessor::~GrivoProcessor()
{
    // The timer and any queued asynchronous update are stopped first, so neither calls into an
    // object that is being taken apart. The guards are then unregistered while they still exist,
    // because the parameter tree knows them only by plain pointer.
    autoGainSavePoller.stopTimer();
    cancelPendingUpdate();
    for (auto& guard : paramGuards)
        parameters.removeParameterListener (guard->id, guard.get());
}

const juce::String GrivoProcessor::getName() const { return "GRIVO"; }
void GrivoProcessor::releaseResources() {}
bool GrivoProcessor::acceptsMidi() const { return false; }
bool GrivoProcessor::producesMidi() const { return false; }
bool GrivoProcessor::isMidiEffect() const { return false; }

// Hands the host the same parameter that bypassParam reads, so the host's own bypass control and
// the plug-in's stay one setting.
juce::AudioProcessorParameter* GrivoProcessor::getBypassParameter() const
{
    return parameters.getParameter ("bypass");
}

bool GrivoProcessor::hasEditor() const { return true; }
// One nominal program rather than none, since some hosts cope badly with a count of zero.
int GrivoProcessor::getNumPrograms() { return 1; }
int GrivoProcessor::getCurrentProgram() { return 0; }
void GrivoProcessor::setCurrentProgram (int) {}
const juce::String GrivoProcessor::getProgramName (int) { return "Default"; }
void GrivoProcessor::changeProgramName (int, const juce::String&) {}

// Input and output are judged separately, so mono to stereo is accepted as well as matching
// widths. A disabled main bus is an empty channel set and is refused.
bool GrivoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto supported = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };
    return supported (layouts.getMainInputChannelSet()) && supported (layouts.getMainOutputChannelSet());
}

std::int64_t GrivoProcessor::systemMicroseconds()
{
    return (std::int64_t) (juce::Time::getMillisecondCounterHiRes() * 1000.0);
}

// From the parameters' raw values and the response's length, each an atomic:
// hosts ask on whatever thread they like, and the answer is always the
// current setting's. The framework has no way to tell a host that the tail
// changed short of a restart of the plug-in (which would cut off the very
// ring it is asked about), so hosts learn it when they next ask.
double GrivoProcessor::getTailLengthSeconds() const
{
    grivo::TailSettings settings;
    for (size_t s = 0; s < slotParams.size(); ++s)
    {
        const auto& from = slotParams[s];
        auto& to = settings.pedals[s];
        to.type = (int) from.type->load (std::memory_order_relaxed);
        // Switches are stored as floats, so the midpoint decides between off and on.
        to.on = from.on->load (std::memory_order_relaxed) >= 0.5f;
        for (size_t k = 0; k < from.knobs.size(); ++k)
            to.knobs[k] = from.knobs[k]->load (std::memory_order_relaxed);
    }

    // The clamp keeps an out-of-range amplifier value from indexing past the vectors: with five
    // amplifiers, a value of 7 reads index 4.
    const auto ampIndex = (size_t) juce::jlimit (0, (int) ampSlots.size() - 1, (int) ampParam->load (std::memory_order_relaxed));
    const auto& specs = ampInfos[ampIndex].params;
    for (size_t k = 0; k < specs.size(); ++k)
        if (specs[k].id == "reverb")
            settings.springReverb = ampSlots[ampIndex].params[k]->load (std::memory_order_relaxed);

    // The sample rate is 0 until the host has prepared the plug-in, and the fallback keeps the
    // divisions below meaningful.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const int cab = (int) cabParam->load (std::memory_order_relaxed);
    // If the user's response is selected but none is loaded, the last branch supplies the built-in
    // cabinet's length. Lengths in samples become seconds here: 24000 samples at 48000 Hz last 0.5
    // s.
    if (cab == amp::Cab::CustomIR && irLoaded.load())
        settings.responseSeconds = userIrSamples / rate; // set on the message thread, where hosts ask
    else if (cab == amp::Cab::LineOut)
        settings.responseSeconds = grivo::lineOutRingSeconds;
    else
        settings.responseSeconds = amp::cabinetIRLength (rate) / rate;
    return grivo::chainTailSeconds (settings);
}
