// The 33 ms refresh, one tick at a time: the MIDI tuner footswitch, the
// amplifier rebuild with its preferred cabinet, clip latches, the gate lamp,
// the preset list following the folder, and Dual Mono's stereo check.
#include "support/EditorFixture.h"
#include "support/GestureRecorder.h"
#include "support/ScopedLanguage.h"
#include "support/AudioFileFixtures.h"
#include "support/UiTestSupport.h"
#include "text/DisplayText.h"
#include "text/UiFont.h"

#include "midi/MidiControl.h"
#include "processor/UserFileLoader.h"
#include "ui/pages/AmpPanel.h"
#include "ui/pages/CabView.h"
#include "ui/pages/SlotView.h"
#include "ui/pages/StompView.h"
#include "ui/pages/TunerView.h"

#include <limits>
#include <typeinfo>

TEST_F (EditorTest, TunerFootswitchTogglesTheTunerOnOddPressCounts)
{
    processor->midiControl = std::make_unique<MidiControl> (*processor);
    processor->midiControl->tunerRequests = 5;  // pressed before the window opened
    auto& e = open();
    e.timerCallback();
    EXPECT_EQ (e.currentPage, 1);

    e.showPage (0);
    e.stompButton.setToggleState (true, juce::dontSendNotification);
    auto& requests = processor->midiControl->tunerRequests;
    requests += 1;
    e.timerCallback();
    EXPECT_EQ (e.currentPage, 3);
    EXPECT_TRUE (e.tunerButton.getToggleState());
    EXPECT_TRUE (processor->muted.load());

    requests += 2;  // two presses between ticks
    e.timerCallback();
    EXPECT_EQ (e.currentPage, 3);

    requests += 1;
    e.timerCallback();
    EXPECT_EQ (e.currentPage, 0);
    EXPECT_TRUE (e.stompButton.getToggleState());
    EXPECT_FALSE (processor->muted.load());

    // With a MIDI control the MIDI button shows, where the layout puts it.
    EXPECT_TRUE (e.midiButton.isVisible());
    EXPECT_EQ (e.midiButton.getBounds(), juce::Rectangle<int> (690, 12, 50, 34));
    editor.reset();
    processor->midiControl.reset();
}

TEST_F (EditorTest, UserAmplifierChangePicksItsCabinetUnlessACustomImpulseResponseIsLoaded)
{
    // Two amplifiers whose preferred cabinets differ from Line Out.
    int target = -1;
    for (size_t i = 1; i < processor->ampInfos.size(); ++i)
        if (processor->ampInfos[i].preferredCabinet != 12)
            target = (int) i;
    ASSERT_GT (target, 0);
    const int preferred = processor->ampInfos[(size_t) target].preferredCabinet;

    auto& e = open();
    e.timerCallback();
    setRaw ("cab", 12.0f);
    GestureRecorder gestures (*processor);
    setRaw ("amp", (float) target);
    e.timerCallback();
    EXPECT_EQ (e.shownAmp, target);
    EXPECT_TRUE (gestures.oneGesture ("cab"));
    EXPECT_EQ ((int) raw ("cab"), preferred);

    // Custom IR stays.
    setRaw ("cab", 11.0f);
    gestures.clear();
    setRaw ("amp", 0.0f);
    e.timerCallback();
    EXPECT_EQ (e.shownAmp, 0);
    EXPECT_TRUE (gestures.of ("cab").empty());
    EXPECT_EQ ((int) raw ("cab"), 11);
}

TEST_F (EditorTest, PresetWithAnotherAmplifierRebuildsThePanelAndKeepsItsCabinet)
{
    const int other = (int) processor->ampInfos.size() - 1;
    setRaw ("amp", (float) other);
    setRaw ("cab", 12.0f);
    storePreset ("Other");
    setRaw ("amp", 0.0f);
    setRaw ("cab", 3.0f);

    auto& e = open();
    e.timerCallback();
    ASSERT_EQ (e.shownAmp, 0);
    ASSERT_TRUE (processor->loadPreset ("Other"));
    e.timerCallback();
    EXPECT_EQ (e.shownAmp, other);
    EXPECT_EQ ((int) raw ("cab"), 12);
}

TEST_F (EditorTest, ClipLatchesAreTakenAndKeepTheLampFor2000Milliseconds)
{
    auto& e = open();
    processor->inputClipped = true;
    e.timerCallback();
    EXPECT_FALSE (processor->inputClipped.load());
    EXPECT_EQ (e.inClipUntil, clock + 2000);
    EXPECT_EQ (e.outClipUntil, 0u);

    clock += 500;
    processor->outputClipped = true;
    e.timerCallback();
    EXPECT_EQ (e.outClipUntil, clock + 2000);
    EXPECT_EQ (e.inClipUntil, clock - 500 + 2000);

    processor->inputPeak = 0.5f;
    processor->outputPeak = 0.25f;
    e.timerCallback();
    EXPECT_EQ (e.inPeakShown, 0.5f);
    EXPECT_EQ (e.outPeakShown, 0.25f);
}

TEST_F (EditorTest, GateLampOpensSmoothlyAndClosesAtOnce)
{
    auto& e = open();
    struct Step { float gate; float shown; };
    const Step steps[] = { { -1.0f, -1.0f }, { 0.0f, 0.0f }, { 1.0f, 0.25f }, { 1.0f, 0.4375f },
                           { 1.0f, 0.578125f }, { 0.2f, 0.2f }, { -1.0f, -1.0f }, { 0.9f, 0.9f } };
    for (const auto& step : steps)
    {
        processor->gateGain = step.gate;
        e.timerCallback();
        EXPECT_FLOAT_EQ (e.gateShown, step.shown);
    }
}

TEST_F (EditorTest, PresetListFollowsFilesAddedAndRemovedElsewhere)
{
    processor->parameters.state.setProperty ("presetName", "Shared", nullptr);
    auto& e = open();
    e.timerCallback();
    EXPECT_FALSE (e.deleteButton.isEnabled());
    EXPECT_EQ (e.presetBox.getSelectedId(), 0);

    storePreset ("Shared");
    e.timerCallback();
    EXPECT_TRUE (e.deleteButton.isEnabled());
    EXPECT_EQ (e.presetBox.getText(), "Shared");

    presetsFolder().getChildFile ("Shared.grivopreset").deleteFile();
    e.timerCallback();
    EXPECT_FALSE (e.deleteButton.isEnabled());
    EXPECT_EQ (e.presetBox.getNumItems(), 0);
}

// The timer lists the folder again only when it may have changed. A folder
// left alone for an hour, then given the current name's preset by another
// instance: seen on the next tick when the folder's time stamp moves, and
// within the second's relisting when the file system leaves it as it was.
TEST_F (EditorTest, PresetListSeesAPresetAddedToASettledFolder)
{
    struct Case
    {
        bool stampMoves;
        juce::uint32 waited;
    };
    for (const auto c : { Case { true, 33 }, Case { false, 1000 } })
    {
        SCOPED_TRACE (c.stampMoves);
        presetsFolder().deleteRecursively();
        storePreset ("Other");
        processor->parameters.state.setProperty ("presetName", "Shared", nullptr);
        const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
        ASSERT_TRUE (presetsFolder().setLastModificationTime (anHourAgo));
        auto& e = open();
        e.timerCallback();
        e.timerCallback();
        ASSERT_FALSE (e.deleteButton.isEnabled());

        storePreset ("Shared");
        if (! c.stampMoves)
        {
            ASSERT_TRUE (presetsFolder().setLastModificationTime (anHourAgo));
        }
        clock += c.waited;
        e.timerCallback();
        EXPECT_TRUE (e.deleteButton.isEnabled());
        EXPECT_EQ (e.presetBox.getText(), "Shared");
        EXPECT_EQ (e.presetBox.getNumItems(), 2);
    }
}

TEST_F (EditorTest, CaptureNameAndPauseReachTheCapturePanel)
{
    int nam = -1;
    for (size_t i = 0; i < processor->ampInfos.size(); ++i)
        if (processor->ampInfos[i].id == "nam")
            nam = (int) i;
    ASSERT_GE (nam, 0);
    setRaw ("amp", (float) nam);
    auto& e = open();
    processor->namDisplayName = "Studio capture";
    processor->namSuspended = true;
    e.timerCallback();
    ASSERT_NE (e.ampPanel->loadModelButton, nullptr);
    EXPECT_EQ (e.ampPanel->modelName, "Studio capture");
    EXPECT_TRUE (e.ampPanel->modelPaused);
    processor->namSuspended = false;
    e.timerCallback();
    EXPECT_FALSE (e.ampPanel->modelPaused);
}

TEST_F (EditorTest, DualMonoIsOfferedOnlyForAStereoInput)
{
    const auto dualBefore = raw ("dualmono");
    struct Case { juce::AudioChannelSet input; bool enabled; float alpha; const char* tip; };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), false, 0.45f,
          "Dual Mono needs a stereo input. Use GRIVO on a stereo track (in a DAW)." },
        { juce::AudioChannelSet::stereo(), true, 1.0f,
          "Dual Mono: left and right each go through their own pedals, amp and cabinet with the same settings "
          "(e.g. two double-tracked takes). Uses about twice the CPU." },
        { juce::AudioChannelSet::mono(), false, 0.45f,
          "Dual Mono needs a stereo input. Use GRIVO on a stereo track (in a DAW)." },
    };
    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor->setBusesLayout (layout));
        e.timerCallback();
        EXPECT_EQ (e.dualMonoToggle.isEnabled(), c.enabled);
        EXPECT_NEAR (e.dualMonoToggle.getAlpha(), c.alpha, 0.01f);
        EXPECT_EQ (e.dualMonoToggle.getTooltip(), c.tip);
    }
    EXPECT_EQ (raw ("dualmono"), dualBefore);
}

// A host rate the chain refuses leaves it silent; the window says why, over
// whichever page shows, in the window's language, and the notice goes with
// the next preparation in range.
TEST_F (EditorTest, ARefusedSampleRateIsShownUntilAPreparationInRange)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct { double rate; const char* text; } cases[] = {
        { 0.0, "GRIVO is silent: the host runs at 0 Hz, and GRIVO plays at 8 to 384 kHz." },
        { 7999.5, "GRIVO is silent: the host runs at 7999.50 Hz, and GRIVO plays at 8 to 384 kHz." },
        { 384001.0, "GRIVO is silent: the host runs at 384001 Hz, and GRIVO plays at 8 to 384 kHz." },
        { -44100.0, "GRIVO is silent: the host runs at -44100 Hz, and GRIVO plays at 8 to 384 kHz." },
        { 1.0e12, "GRIVO is silent: the host runs at 1e+12 Hz, and GRIVO plays at 8 to 384 kHz." },
        { nan, "GRIVO is silent: the host gave no valid sample rate, and GRIVO plays at 8 to 384 kHz." },
        { inf, "GRIVO is silent: the host gave no valid sample rate, and GRIVO plays at 8 to 384 kHz." },
    };
    auto& e = open();
    e.setSize (GrivoEditor::designWidth, GrivoEditor::designHeight);
    e.timerCallback();
    EXPECT_FALSE (e.rateNotice.isVisible());
    // Inside the notice's box, over the amplifier panel's light face.
    const auto inside = [&] { return pixelAt (snapshot(), 900.0f, 326.0f).getBrightness(); };
    EXPECT_GT (inside(), 0.6f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        processor->prepareToPlay (c.rate, 256);
        e.timerCallback();
        ASSERT_TRUE (e.rateNotice.isVisible());
        EXPECT_EQ (e.rateNotice.text, c.text);
        EXPECT_EQ (e.rateNotice.getParentComponent(), &e);
        EXPECT_EQ (e.rateNotice.getBounds(), juce::Rectangle<int> (150, 318, 800, 44));
        EXPECT_LT (inside(), 0.3f);
        processor->prepareToPlay (48000.0, 256);
        e.timerCallback();
        EXPECT_FALSE (e.rateNotice.isVisible());
        EXPECT_GT (inside(), 0.6f);
    }

    // Over every page, the one shown later too.
    processor->prepareToPlay (0.0, 256);
    e.timerCallback();
    for (const int page : { 0, 2, 3, 1 })
    {
        e.showPage (page);
        const auto& children = e.getChildren();
        for (juce::Component* view : { (juce::Component*) e.ampPanel.get(), (juce::Component*) e.stompView.get(),
                                             (juce::Component*) e.cabView.get(), (juce::Component*) e.tunerView.get() })
            EXPECT_GT (children.indexOf (&e.rateNotice), children.indexOf (view)) << page;
        EXPECT_LT (inside(), 0.3f) << page;
    }

    // In a window opened in Japanese.
    ScopedLanguage japanese (grivo::lang::japanese);
    auto& ja = open();
    ja.timerCallback();
    EXPECT_EQ (ja.rateNotice.text, juce::String::fromUTF8 ("GRIVOは無音です。ホストのサンプルレートは0 Hzですが、GRIVOが再生できるのは8〜384 kHzです。"));
    processor->prepareToPlay (nan, 256);
    ja.timerCallback();
    EXPECT_EQ (ja.rateNotice.text, juce::String::fromUTF8 ("GRIVOは無音です。ホストから有効なサンプルレートが渡されていません。GRIVOが再生できるのは8〜384 kHzです。"));
}

// A file the session names that did not load: the window says which and why,
// one line a file, over whichever page shows, in the window's language, and
// the notice goes once the files load. A preparation that ran out of memory
// says why the plug-in is silent.
TEST_F (EditorTest, FilesThatDidNotLoadAndAFailedPreparationAreShown)
{
    using Trouble = GrivoProcessor::FileTrouble;
    using Kind = grivo::decoder::RefusalKind;
    const struct
    {
        bool capture;
        Trouble trouble;
        Kind kind;
        const char* detail;
        const char* english;
        const char* japanese;
    } cases[] = {
        { true, Trouble::noMemory, Kind::none, "",
          "The capture \"Lead\" was not loaded for now: there was not enough memory. It stays in the session, and GRIVO tries again at the host's next preparation.",
          "キャプチャ「Lead」は今は読み込めませんでした：メモリが足りませんでした。セッションには残してあり、ホストが次に準備するときに読み込み直します。" },
        { false, Trouble::notNow, Kind::decoderMissing, "the audio decoder program /x/grivo-decoder is missing or cannot be run",
          "The impulse response \"Lead\" was not loaded for now: the audio decoder program is missing or cannot be started (the audio decoder program grivo-decoder is missing or cannot be run). It stays in the session, and GRIVO tries again at the host's next preparation.",
          "インパルスレスポンス「Lead」は今は読み込めませんでした：オーディオデコーダーのプログラムが見つからないか、起動できません（the audio decoder program grivo-decoder is missing or cannot be run）。セッションには残してあり、ホストが次に準備するときに読み込み直します。" },
        { true, Trouble::refused, Kind::none, "it is no model document",
          "The capture \"Lead\" was not loaded: it is no model document.",
          "キャプチャ「Lead」は読み込めませんでした（it is no model document）。" },
        { false, Trouble::refused, Kind::empty, "the file is empty",
          "The impulse response \"Lead\" could not be loaded: the file holds no sound (the file is empty).",
          "インパルスレスポンス「Lead」を読み込めませんでした：ファイルに音が入っていません（the file is empty）。" },
    };
    auto& p = *processor;
    setRaw ("cab", 11.0f); // the response is in use
    const auto set = [&p] (bool capture, GrivoProcessor::FileNotice notice)
    { p.fileLoader->setNotice (capture ? p.fileLoader->capturesNotice : p.fileLoader->responsesNotice, std::move (notice)); };

    for (const bool japanese : { false, true })
    {
        SCOPED_TRACE (japanese ? "Japanese" : "English");
        ScopedLanguage language (japanese ? grivo::lang::japanese : grivo::lang::english);
        auto& e = open();
        e.setSize (GrivoEditor::designWidth, GrivoEditor::designHeight);
        e.timerCallback();
        EXPECT_FALSE (e.fileNotice.isVisible());
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.english);
            set (c.capture, { c.trouble, "Lead", c.detail, c.kind });
            e.timerCallback();
            ASSERT_TRUE (e.fileNotice.isVisible());
            EXPECT_EQ (e.fileNotice.text, juce::String::fromUTF8 (japanese ? c.japanese : c.english));
            EXPECT_EQ (e.fileNotice.getBounds(), GrivoEditor::fileNoticeBounds[1]);
            set (c.capture, {});
            e.timerCallback();
            EXPECT_FALSE (e.fileNotice.isVisible());
        }
    }

    // Both files: the capture's line first; over every page, where that
    // page puts it.
    auto& e = open();
    e.setSize (GrivoEditor::designWidth, GrivoEditor::designHeight);
    e.timerCallback();
    set (true, { Trouble::refused, "Lead", "it is no model document" });
    set (false, { Trouble::notNow, "Room", "the audio decoder could not be heard", Kind::decoderEnded });
    e.timerCallback();
    EXPECT_EQ (e.fileNotice.text, "The capture \"Lead\" was not loaded: it is no model document.\nThe impulse response \"Room\" was "
                                  "not loaded for now: the audio decoder program ended before it answered (the audio decoder could "
                                  "not be heard). It stays in the session, and GRIVO tries again at the host's next preparation.");
    for (const int page : { 0, 2, 3, 1 })
    {
        SCOPED_TRACE (page);
        e.showPage (page);
        EXPECT_EQ (e.fileNotice.getBounds(), GrivoEditor::fileNoticeBounds[(size_t) page]);
        const auto& children = e.getChildren();
        for (juce::Component* view : { (juce::Component*) e.ampPanel.get(), (juce::Component*) e.stompView.get(),
                                       (juce::Component*) e.cabView.get(), (juce::Component*) e.tunerView.get() })
            EXPECT_GT (children.indexOf (&e.fileNotice), children.indexOf (view));
        // Left of its text, clear of the rounded corners.
        const auto box = GrivoEditor::fileNoticeBounds[(size_t) page];
        const juce::Point<float> inside ((float) box.getX() + 12.0f, (float) box.getCentreY());
        EXPECT_TRUE (grivo::test::colourNear (snapshot(), inside, col::panel.brighter (0.08f), 0, 12))
            << "the notice is not drawn at its place";
    }
    set (true, {});
    set (false, {});

    // A preparation short of memory, in the rate's notice, until one succeeds.
    p.preparationFailed.store (true);
    e.timerCallback();
    ASSERT_TRUE (e.rateNotice.isVisible());
    EXPECT_EQ (e.rateNotice.text, "GRIVO is silent: there was not enough memory to prepare it. The host's next preparation tries again.");
    p.prepareToPlay (48000.0, 256);
    e.timerCallback();
    EXPECT_FALSE (e.rateNotice.isVisible());
    EXPECT_FALSE (e.fileNotice.isVisible());
}

// The notices are worded when what they say changes: a tick that brings
// nothing new fills no text, however long the names they carry.
TEST_F (EditorTest, ATickWithUnchangedNoticesWordsNothing)
{
    using Trouble = GrivoProcessor::FileTrouble;
    auto& p = *processor;
    setRaw ("cab", 11.0f);
    auto& e = open();
    const auto ticks = [&e] (int count)
    {
        const auto before = grivo::filledTexts();
        for (int i = 0; i < count; ++i)
            e.timerCallback();
        return grivo::filledTexts() - before;
    };
    ticks (2);
    EXPECT_EQ (ticks (10), 0u) << "an empty notice is worded on every tick";

    p.fileLoader->setNotice (p.fileLoader->responsesNotice,
                             { Trouble::refused, juce::String::repeatedString ("%2", 20000), "its RIFF chunk is damaged",
                               grivo::decoder::RefusalKind::damaged });
    EXPECT_GT (ticks (1), 0u);
    EXPECT_EQ (ticks (10), 0u) << "an unchanged notice is worded again";
    EXPECT_LE (e.fileNotice.text.length(), 300);
    // The same words set anew are seen as the same.
    p.fileLoader->setNotice (p.fileLoader->responsesNotice, p.responseNotice());
    EXPECT_EQ (ticks (3), 0u);

    p.sampleRateRefused.store (true);
    p.refusedSampleRate.store (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (ticks (10), 0u) << "the rate's notice without a number fills no placeholder";
    p.refusedSampleRate.store (1.0e6);
    EXPECT_EQ (ticks (10), 1u) << "the rate's notice is worded on every tick";
    EXPECT_TRUE (e.rateNotice.isVisible());
}

// The player closes the notice with its close button or Escape; a closed
// notice comes back only when it changes. Choosing a built-in cabinet ends
// the response's line (the response is not in use), loading another
// response ends it too; the capture's stays.
TEST_F (EditorTest, TheFileNoticeClosesByItsButtonAndByEscapeAndGoesWithABuiltInCabinet)
{
    using Trouble = GrivoProcessor::FileTrouble;
    using Kind = grivo::decoder::RefusalKind;
    auto& p = *processor;
    const auto setResponse = [&p] (GrivoProcessor::FileNotice notice)
    { p.fileLoader->setNotice (p.fileLoader->responsesNotice, std::move (notice)); };
    const auto setCapture = [&p] (GrivoProcessor::FileNotice notice)
    { p.fileLoader->setNotice (p.fileLoader->capturesNotice, std::move (notice)); };
    const GrivoProcessor::FileNotice room { Trouble::notNow, "Room", "", Kind::decoderMissing };
    const GrivoProcessor::FileNotice lead { Trouble::refused, "Lead", "it is no model document" };
    setRaw ("cab", 11.0f);
    auto& e = open();
    e.setSize (GrivoEditor::designWidth, GrivoEditor::designHeight);
    ASSERT_NE (e.fileNotice.closeButton, nullptr);
    EXPECT_TRUE (e.fileNotice.closeButton->isVisible());
    EXPECT_TRUE (e.fileNotice.getLocalBounds().contains (e.fileNotice.closeButton->getBounds()));

    const struct
    {
        const char* how;
        std::function<void()> close;
    } closings[] = {
        { "click", [&e] { grivo::test::clickAt (*e.fileNotice.closeButton, e.fileNotice.closeButton->getLocalBounds().getCentre().toFloat()); } },
        { "Escape", [&e] { EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
    };
    for (const auto& c : closings)
    {
        SCOPED_TRACE (c.how);
        setResponse (room);
        e.timerCallback();
        ASSERT_TRUE (e.fileNotice.isVisible());
        c.close();
        EXPECT_FALSE (e.fileNotice.isVisible());
        for (int i = 0; i < 5; ++i)
            e.timerCallback();
        EXPECT_FALSE (e.fileNotice.isVisible()) << "a closed notice came back unchanged";
        // A new word on the file shows it again.
        setResponse ({ Trouble::refused, "Room", "", Kind::damaged });
        e.timerCallback();
        EXPECT_TRUE (e.fileNotice.isVisible());
        setResponse ({});
        e.timerCallback();
    }
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "Escape taken with no notice to close";

    // A built-in cabinet ends the response's line and leaves the capture's.
    setCapture (lead);
    setResponse (room);
    e.timerCallback();
    EXPECT_EQ (juce::StringArray::fromLines (e.fileNotice.text).size(), 2);
    setRaw ("cab", 4.0f);
    e.timerCallback();
    EXPECT_EQ (e.fileNotice.text, "The capture \"Lead\" was not loaded: it is no model document.");
    setRaw ("cab", 11.0f);
    e.timerCallback();
    EXPECT_EQ (e.fileNotice.text, "The capture \"Lead\" was not loaded: it is no model document.") << "the ended line came back";
    setCapture ({});
    e.timerCallback();
    EXPECT_FALSE (e.fileNotice.isVisible());

    // A state whose cabinet is a built-in one never shows its response's line.
    setRaw ("cab", 12.0f);
    setResponse ({ Trouble::notNow, "Other", "", Kind::decoderStalled });
    e.timerCallback();
    EXPECT_FALSE (e.fileNotice.isVisible());

    // Another response loaded ends the line.
    setRaw ("cab", 11.0f);
    setResponse (room);
    e.timerCallback();
    ASSERT_TRUE (e.fileNotice.isVisible());
    const auto response = testsupport::encodeWithJuce ("wav", testsupport::makeImpulseResponse (1, 400), 48000);
    ASSERT_TRUE (p.loadImpulseResponseData (response, juce::File ("/tmp/Another.wav"), true));
    e.timerCallback();
    EXPECT_FALSE (e.fileNotice.isVisible());
}

namespace
{
// What the player works with on a page: every control and slot showing, and
// the knobs' and switches' labels, in the window's design units.
void collectControls (GrivoEditor& e, juce::Component& c, juce::Rectangle<int> shown,
                      std::vector<std::pair<juce::String, juce::Rectangle<int>>>& out)
{
    for (auto* child : c.getChildren())
    {
        if (! child->isVisible())
            continue;
        const bool isControl = dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                               || dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<juce::Label*> (child) != nullptr
                               || dynamic_cast<juce::ScrollBar*> (child) != nullptr || dynamic_cast<SlotView*> (child) != nullptr;
        if (isControl)
        {
            // The viewport clips its slots: only what shows of them counts.
            const auto area = e.getLocalArea (child, child->getLocalBounds()).getIntersection (shown);
            if (! area.isEmpty())
                out.emplace_back (child->getName() + " " + typeid (*child).name(), area);
        }
        if (dynamic_cast<juce::Slider*> (child) == nullptr && dynamic_cast<juce::ComboBox*> (child) == nullptr)
            collectControls (e, *child, shown.getIntersection (e.getLocalArea (child, child->getLocalBounds())), out);
    }
}
} // namespace

// The file notice covers no control of the page it floats over (every
// amplifier's panel, the pedal slots of a full board, the cabinet page, the
// tuner's buttons), and never the tuner's needle, scale or reading.
TEST_F (EditorTest, TheFileNoticeCoversNoControlOfItsPageNorTheTunersScale)
{
    setRaw ("cab", 11.0f);
    for (int i = 0; i < 16; ++i)
        setRaw (("slot" + juce::String (i + 1) + ".type").toRawUTF8(), (float) (i % 24 + 1));
    processor->parameters.state.setProperty ("stompSlots", 16, nullptr);
    auto& e = open();
    e.setSize (GrivoEditor::designWidth, GrivoEditor::designHeight);
    processor->fileLoader->setNotice (processor->fileLoader->responsesNotice,
                                      { grivo::FileTrouble::notNow, juce::String::repeatedString ("W", 500),
                                        juce::String::repeatedString ("a library's long message ", 20),
                                        grivo::decoder::RefusalKind::decoderNotRunning, true });
    processor->fileLoader->setNotice (processor->fileLoader->capturesNotice,
                                      { grivo::FileTrouble::refused, juce::String::repeatedString ("M", 500),
                                        juce::String::repeatedString ("unsupported architecture ", 20) });
    e.timerCallback();

    const auto expectClear = [&e] (juce::Component& page, const juce::String& what)
    {
        std::vector<std::pair<juce::String, juce::Rectangle<int>>> controls;
        collectControls (e, page, page.getBounds(), controls);
        EXPECT_GT (controls.size(), 2u) << what;
        for (const auto& [name, area] : controls)
            EXPECT_FALSE (area.intersects (e.fileNotice.getBounds())) << what << ": covers " << name << " at " << area.toString();
        EXPECT_TRUE (e.fileNotice.isVisible()) << what;
        EXPECT_FALSE (e.fileNotice.getBounds().intersects (e.bottomStrip.withTrimmedTop (10))) << what << ": covers the strip's controls";
        // Its lines, both files' in the longest words, stay inside the box.
        EXPECT_LE ((float) e.fileNotice.lines.size() * e.fileNotice.fontHeight, (float) e.fileNotice.getHeight() - 4.0f) << what;
    };
    for (int amp = 0; amp < (int) processor->ampInfos.size(); ++amp)
    {
        setRaw ("amp", (float) amp);
        e.timerCallback();
        e.showPage (1);
        expectClear (*e.ampPanel, processor->ampInfos[(size_t) amp].id);
    }
    for (const int group : { 0, 3 })
    {
        e.showPage (0);
        e.stompView->viewport.setViewPosition (group * 1000, 0);
        expectClear (*e.stompView, "STOMP group " + juce::String (group + 1));
    }
    e.showPage (2);
    expectClear (*e.cabView, "CAB");
    e.showPage (3);
    expectClear (*e.tunerView, "TUNER");
    // The needle's tip to the reading below the scale: the gauge stands 180
    // units into the page, its reading ends 110 below that.
    const auto page = e.tunerView->getBounds();
    EXPECT_GE (e.fileNotice.getY(), page.getY() + 180 + 110);
}

// The loader bounds a notice's name where it makes it: a file named with
// "%2"s and a line break, refused from the path a preset records, leaves a
// short name on one line for every reader of the notice.
TEST_F (EditorTest, ANoticesNameIsBoundedWhereTheLoaderMakesIt)
{
    const auto folder = dataFolder().getChildFile ("Responses");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (juce::String::repeatedString ("%2", 45) + "\n" + juce::String::repeatedString ("%2", 45) + ".wav");
    ASSERT_TRUE (file.replaceWithText ("not audio"));
    auto preset = processor->parameters.copyState().createXml();
    preset->setAttribute ("irPath", file.getFullPathName());
    processor->applyStateXml (*preset, false);
    const auto notice = processor->responseNotice();
    ASSERT_EQ (notice.trouble, grivo::FileTrouble::refused);
    EXPECT_LE (notice.name.length(), grivo::maxShownNameCharacters);
    EXPECT_FALSE (notice.name.containsChar ('\n'));
    EXPECT_TRUE (notice.name.startsWith ("%2%2"));
}
