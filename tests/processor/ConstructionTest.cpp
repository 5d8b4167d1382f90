/*
 * Constructs processors and checks the state they have before any audio runs: settings taken from
 * disk, accepted bus layouts, the amplifier lists with their parameters, and the fixed answers a
 * host asks for. The tests share state outside the processor, namely the settings file, the
 * last-preset file and the framework's global wrapper type. The constructor's result depends on
 * these, so a test puts them in place before it builds a processor and the last-preset tests clean
 * up after themselves. Expected amplifier data comes from fresh factory instances instead of a
 * written list.
 */
#include "tests/processor/ProcessorTestSupport.h"

#include "ui/editor/GrivoEditor.h"

using namespace grivo::test;

TEST (ProcessorConstruction, ReadsQualityAndAutoGainFromSettingsFile)
{
    struct Case { const char* text; int quality; int mode; float offset; };
    // Out-of-range values still end in range: quality 7 gives 2 and 0 gives 1, while an offset of
    // -40 gives -24 and 30 gives 24. The root tag's name does not matter, a stored autoGain of 1
    // or 3 becomes mode 2, and the offset of 5 is kept even with autoGain at 0.
    const Case cases[] = {
        { nullptr, 2, 0, 0.0f },
        { "<GrivoSettings quality=\"7\"/>", 2, 0, 0.0f },
        { "<GrivoSettings quality=\"0\"/>", 1, 0, 0.0f },
        { "<Other quality=\"1\"/>", 1, 0, 0.0f },
        { "<GrivoSettings autoGain=\"1\" autoGainDb=\"-40\"/>", 2, 2, -24.0f },
        { "<GrivoSettings autoGain=\"0\" autoGainDb=\"5\"/>", 2, 0, 5.0f },
        { "<GrivoSettings autoGain=\"3\" autoGainDb=\"30\"/>", 2, 2, 24.0f },
        { "not xml at all", 2, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        // Declared outside the condition so that the file object lives until the iteration ends,
        // past the construction and the last comparison.
        std::unique_ptr<ScopedSettingsFile> file;
        if (c.text != nullptr)
            file = std::make_unique<ScopedSettingsFile> (c.text);
        // Taken after the case's file is written and before the processor exists; an absent file
        // counts as empty text.
        const auto before = settingsFile().existsAsFile() ? settingsFile().loadFileAsString() : juce::String();

        GrivoProcessor p;
        SCOPED_TRACE (c.text != nullptr ? c.text : "no file");
        EXPECT_EQ (p.quality, c.quality);
        EXPECT_EQ (p.autoGainMode.load(), c.mode);
        EXPECT_FLOAT_EQ (p.autoGainOffsetDb.load(), c.offset);
        // Reading settings never writes them.
        EXPECT_EQ (settingsFile().existsAsFile() ? settingsFile().loadFileAsString() : juce::String(), before);
    }
}

TEST (ProcessorConstruction, AcceptsOnlyMonoOrStereoMainBuses)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },       { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), true },     { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false }, { Set::stereo(), Set::disabled(), false },
        { Set::createLCR(), Set::stereo(), false },
    };
    GrivoProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    // No input bus at all, unlike the disabled case above, where the bus is present with zero
    // channels.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (Set::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (noInput));

    // In a plug-in host the input defaults to stereo.
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorConstruction, HoldsTwoInstancesOfEveryAmpWithTheirParameters)
{
    GrivoProcessor p;
    const auto& factories = amp::ampFactories();
    // The loop below indexes all three containers by factory position, so a size mismatch has to
    // stop the test here.
    ASSERT_EQ (p.chain.ampSlots.size(), factories.size());
    ASSERT_EQ (p.chain.rightAmps.size(), factories.size());
    ASSERT_EQ (p.ampInfos.size(), factories.size());

    for (size_t i = 0; i < factories.size(); ++i)
    {
        const auto reference = factories[i]();
        const auto id = juce::String (reference->id());
        const auto& slot = p.chain.ampSlots[i];
        EXPECT_EQ (juce::String (slot.model->id()), id);
        EXPECT_EQ (juce::String (p.chain.rightAmps[i]->id()), id);
        // Each side needs its own object, because an amplifier carries signal state from block to
        // block.
        EXPECT_NE (slot.model.get(), p.chain.rightAmps[i].get());
        EXPECT_EQ (slot.isNam, id == "nam");
        EXPECT_EQ (p.ampInfos[i].id, id);
        EXPECT_EQ (p.ampInfos[i].preferredCabinet, reference->preferredCabinet());
        EXPECT_EQ (p.ampInfos[i].family, reference->family());

        const auto specs = reference->params();
        ASSERT_EQ (slot.params.size(), specs.size()) << id;
        for (size_t k = 0; k < specs.size(); ++k)
        {
            // An unknown ID makes the lookup below return null, so without this check two nulls
            // would pass as equal.
            EXPECT_NE (slot.params[k], nullptr);
            EXPECT_EQ (slot.params[k], p.parameters.getRawParameterValue (id + "." + juce::String (specs[k].id)));
        }
    }
    // The capture amplifier has to be the last slot.
    EXPECT_EQ (p.findAmp ("nam"), p.chain.ampSlots.back().model.get());
    EXPECT_EQ (p.findAmp ("no-such-amp"), nullptr);
    EXPECT_NE (p.namRight(), nullptr);
    EXPECT_NE ((void*) p.namRight(), (void*) p.findAmp ("nam"));
}

TEST (ProcessorConstruction, AnswersTheFrameworksFixedQuestions)
{
    GrivoProcessor p;
    EXPECT_EQ (p.getName(), "GRIVO");
    EXPECT_EQ (p.getBypassParameter(), p.parameters.getParameter ("bypass"));
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // The default chain rings for about a tenth of a second (see TailLengthTest).
    EXPECT_GT (p.getTailLengthSeconds(), 0.05);
    EXPECT_LT (p.getTailLengthSeconds(), 0.2);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.midiControl, nullptr); // only the standalone application has one
    EXPECT_EQ ((int) p.parameters.state.getProperty ("layout"), 8);
    EXPECT_EQ (p.parameters.state.getType().toString(), "Grivo");
    // Read before prepareToPlay or any block, so these are the initial values.
    EXPECT_EQ (p.gateGain.load(), -1.0f);
    EXPECT_EQ (p.tunerSampleRate.load(), 24000.0);
}

TEST (ProcessorConstruction, EditorHasTheDesignSizeAndClearsMuteWhenClosed)
{
    GrivoProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (dynamic_cast<GrivoEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 540);
    // Set while the editor is open, so that only its destruction can account for the cleared flag.
    p.muted = true;
    editor.reset();
    EXPECT_FALSE (p.muted.load());
}

TEST (ProcessorConstruction, LeavesTheLastPresetFileAlone)
{
    const auto last = GrivoProcessor::lastPresetFile();
    last.getParentDirectory().createDirectory();
    last.replaceWithText ("  \n");
    { GrivoProcessor p; }
    EXPECT_TRUE (last.existsAsFile());
    last.deleteFile();
}

TEST (ProcessorConstruction, LaterStandaloneProcessorsStartFromDefaults)
{
    auto& wrapper = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    const auto saved = wrapper;
    // Must precede the construction: the wrapper type decides whether the input defaults to mono
    // and whether MIDI control exists.
    wrapper = juce::AudioProcessor::wrapperType_Standalone;

    const auto last = GrivoProcessor::lastPresetFile();
    last.getParentDirectory().createDirectory();
    {
        GrivoProcessor first;
        EXPECT_NE (first.midiControl, nullptr);
        EXPECT_EQ (first.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::mono());

        // Written once the first processor exists, so only the second can find it; that one
        // removes the file and loads no state.
        last.replaceWithText ("Clean");
        GrivoProcessor second;
        EXPECT_NE (second.midiControl, nullptr);
        EXPECT_FALSE (last.existsAsFile());
        EXPECT_EQ (second.stateLoadCount.load(), 0);
    }
    // Restored after both processors are gone; the checks above are EXPECTs, so a failed one still
    // reaches this line.
    wrapper = saved;
}
