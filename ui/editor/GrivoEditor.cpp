// The window's shell: construction, scaling, layout, painting, pages and the
// preset list. The menus and dialogs are parts of their own (SettingsMenu,
// AboutBox, PresetActions, AutoGainActions, FileChoosers), the refresh timer
// is in EditorTimer.cpp.
#include "ui/editor/GrivoEditor.h"

#include "BinaryData.h"
#include "amp/cabinet/Cabinet.h"
#include "midi/MidiControl.h"
#include "files/FileWriting.h"
#include "processor/GrivoProcessor.h"
#include "files/UserFiles.h"
#include "text/Localisation.h"
#include "text/UiFont.h"
#include "ui/pages/AmpPanel.h"
#include "ui/pages/CabView.h"
#include "ui/pages/StompView.h"
#include "ui/pages/TunerView.h"

#include <cmath>

using grivo::tr;

namespace
{
// The range fitScale clamps to. The resize limits set in the constructor span the same ratio (2200
// / 660 = 1080 / 324 = 2.0 / 0.6), so change the two together.
constexpr float minScale = 0.6f, maxScale = 2.0f;

// Indexed by the family number, which the constructor first limits to 0 to 2; another family needs
// a heading here and a wider limit and loop there.
const char* const familyHeadings[] = { "GUITAR AMPS", "BASS AMPS", "CAPTURES" };
} // namespace

//==============================================================================
GrivoEditor::GrivoEditor (GrivoProcessor& p)
    : juce::AudioProcessorEditor (p), grivoProcessor (p),
      aboutBox (*this, version, updateCheck, showAlert, openUrl),
      settingsMenu (p, *this, updateCheck, showAlert, aboutBox),
      presetActions (p, *this, lookAndFeel, showAlert, [this] { refreshPresetList(); }),
      autoGainActions (p, autoGainButton, millisecondClock),
      fileChoosers (p, *this, { 0, 0, designWidth, designHeight }, showAlert, chooseFile,
                    [this] { repaintDesignArea (irNameArea); }, [this] { showModelName(); }),
      presetNameCache ([&p] { return p.getPresetNames(); })
{
    // 1. The banner with its handlers, hidden until a newer release is known.
    updateBanner.onSkip = [this] { skipOfferedVersion(); };
    updateBanner.setVisible (false);

    // 2. Texts of the buttons; the page, MIDI and strip texts stay English.
    loadIrButton.setButtonText (tr ("Load IR..."));
    saveButton.setButtonText (tr ("Save"));
    deleteButton.setButtonText (tr ("Delete"));
    // A click must not flip the button by itself: it only calls autoGainClicked, and what the
    // button shows is left to updateAutoGainButton.
    autoGainButton.setClickingTogglesState (false);

    // 3. Look-and-feel with the window's colours for every child; the logo
    //    from the image cache.
    lookAndFeel.useWindowColours();
    // The children inherit this object by pointer, so the destructor has to take it off the window
    // again before the member goes.
    setLookAndFeel (&lookAndFeel);
    logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);

    // 4. Amplifier list, grouped by family.
    for (int family = 0; family < 3; ++family)
    {
        // Set when the family's first amplifier turns up, so a family without amplifiers leaves no
        // bare heading in the list.
        bool headed = false;
        for (size_t i = 0; i < grivoProcessor.ampInfos.size(); ++i)
        {
            const auto& info = grivoProcessor.ampInfos[i];
            // A family outside 0 to 2 falls into the nearest one instead of dropping out of the
            // list: 7 is listed under the captures, -1 under the guitar amplifiers.
            if (juce::jlimit (0, 2, info.family) != family)
                continue;
            if (! headed)
            {
                headed = true;
                const auto heading = tr (familyHeadings[family]);
                if (heading.isNotEmpty())
                    ampBox.addSectionHeading (heading);
            }
            // The id carries the amplifier's index, plus one because a ComboBox keeps id 0 for
            // "nothing selected". With families 0, 1, 0 the rows hold the indices 0, 2, 1 and so
            // the ids 1, 3, 2: the row's position says nothing about the parameter's value.
            ampBox.addItem (info.name, (int) i + 1);
        }
    }
    addAndMakeVisible (ampBox);
    if (auto* ampParameter = grivoProcessor.parameters.getParameter ("amp"))
    {
        // Attached by hand, because the ready-made ComboBox attachment works from the row's
        // position, and grouping by family can put the rows in another order than the indices. The
        // callback selects by id without notification, so that a change coming from the host does
        // not run onChange and get written back as a new gesture.
        ampAttachment = std::make_unique<juce::ParameterAttachment> (
            *ampParameter,
            [this] (float value) { ampBox.setSelectedId (juce::roundToInt (value) + 1, juce::dontSendNotification); },
            grivoProcessor.parameters.undoManager);
        ampBox.onChange = [this]
        {
            // Id 0 means no selection and would become the value -1, hence the test. Choosing the
            // row with id 3 writes the value 2 as one complete gesture.
            const int id = ampBox.getSelectedId();
            if (id > 0 && ampAttachment != nullptr)
                ampAttachment->setValueAsCompleteGesture ((float) (id - 1));
        };
        // Brings the box to the parameter's present value; the attachment otherwise calls back
        // only when the value next changes.
        ampAttachment->sendInitialUpdate();
    }

    // 5. Preset list with Save and Delete.
    presetBox.setTextWhenNothingSelected (tr ("No preset"));
    presetBox.setTextWhenNoChoicesAvailable (tr ("No saved presets"));
    // Runs for the player's choice only: showPresetNames fills and selects without notification,
    // so the refresh at the end cannot call this again.
    presetBox.onChange = [this]
    {
        const auto index = presetBox.getSelectedItemIndex();
        if (presetBox.getSelectedId() > 0 && index >= 0)
        {
            // Taken by the row's text, since the ids count the positions in the name list and that
            // list may have gaps. The text is held as a copy because the refresh below empties the
            // box.
            const auto chosen = presetBox.getItemText (index);
            // Choosing the preset that is already current loads nothing, so the settings changed
            // since then stay.
            if (chosen != grivoProcessor.getCurrentPresetName())
                grivoProcessor.loadPreset (chosen);
        }
        // Done whether or not something was loaded: the selection is set again from the name in
        // the parameter state, so the box ends on the preset that is really current, not on the
        // row clicked.
        refreshPresetList();
    };
    addAndMakeVisible (presetBox);
    saveButton.onClick = [this] { savePresetDialog(); };
    deleteButton.onClick = [this] { deletePresetDialog(); };
    addAndMakeVisible (saveButton);
    addAndMakeVisible (deleteButton);
    refreshPresetList();

    // 6. Cabinet list.
    const auto& cabinets = amp::cabinetNames();
    for (int i = 0; i < (int) cabinets.size(); ++i)
        cabBox.addItem (juce::String::fromUTF8 (cabinets[(size_t) i].c_str()), i + 1);
    addAndMakeVisible (cabBox);
    // The box must be filled before this. The attachment sets the box from the parameter as it is
    // made and turns the normalised value into a row by the number of items: with five cabinets,
    // 0.5 gives row 2. An empty box would have no row to select.
    if (auto* cabParameter = grivoProcessor.parameters.getParameter ("cab"))
        cabAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*cabParameter, cabBox,
                                                                             grivoProcessor.parameters.undoManager);

    // 7. Knob columns and the cabinet label.
    const std::pair<juce::Slider*, juce::Label*> columns[] = {
        { &inputKnob, &inputLabel }, { &gateKnob, &gateLabel }, { &outputKnob, &outputLabel }
    };
    const char* const columnTexts[] = { "Input", "Noise Gate", "Output" };
    for (int i = 0; i < 3; ++i)
    {
        auto& knob = *columns[i].first;
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        // The `true` makes the number beside the knob read-only; the value is changed by dragging.
        knob.setTextBoxStyle (juce::Slider::TextBoxRight, true, 72, 20);
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob.setColour (juce::Slider::textBoxTextColourId, col::ink);
        // Angles run clockwise from twelve o'clock: 1.25 pi is 225 degrees, at the lower left, and
        // 2.75 pi is 495, the same as 135 degrees at the lower right. The knob so turns through
        // 270 degrees, and `true` stops it at both ends.
        knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f,
                                  juce::MathConstants<float>::pi * 2.75f, true);
        addAndMakeVisible (knob);
        auto& label = *columns[i].second;
        label.setText (columnTexts[i], juce::dontSendNotification);
        label.setFont (uiFont (14.0f, true));
        label.setColour (juce::Label::textColourId, col::mute);
        addAndMakeVisible (label);
    }
    cabinetLabel.setText ("Cabinet", juce::dontSendNotification);
    cabinetLabel.setFont (uiFont (14.0f, true));
    cabinetLabel.setColour (juce::Label::textColourId, col::mute);
    addAndMakeVisible (cabinetLabel);

    // 8. Input knob, auto gain, gate and output knobs.
    auto attachSlider = [this] (const char* id, juce::Slider& slider)
    {
        // Stays null when the processor has no parameter of that id; the knob is then shown but
        // drives nothing. The attachment also joins the changes to the processor's undo history.
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
        if (auto* parameter = grivoProcessor.parameters.getParameter (id))
            attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider,
                                                                           grivoProcessor.parameters.undoManager);
        return attachment;
    };
    inputAttachment = attachSlider ("input", inputKnob);
    autoGainButton.onClick = [this] { autoGainClicked(); };
    addAndMakeVisible (autoGainButton);
    updateAutoGainButton();
    gateAttachment = attachSlider ("gate", gateKnob);
    outputAttachment = attachSlider ("output", outputKnob);

    // 9. Limiter, Dual Mono and "Load IR...".
    auto attachButton = [this] (const char* id, juce::Button& button)
    {
        std::unique_ptr<juce::ButtonParameterAttachment> attachment;
        if (auto* parameter = grivoProcessor.parameters.getParameter (id))
            attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, button,
                                                                           grivoProcessor.parameters.undoManager);
        return attachment;
    };
    addAndMakeVisible (limiterToggle);
    limiterAttachment = attachButton ("limiter", limiterToggle);
    addAndMakeVisible (dualMonoToggle);
    dualMonoAttachment = attachButton ("dualmono", dualMonoToggle);
    loadIrButton.onClick = [this] { chooseImpulseResponse(); };
    addAndMakeVisible (loadIrButton);

    // 10. Page buttons: one radio group, joined edges, AMP on.
    juce::TextButton* pages[] = { &stompButton, &ampButton, &cabButton, &tunerButton };
    const int edges[] = { juce::Button::ConnectedOnRight,
                          juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                          juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                          juce::Button::ConnectedOnLeft };
    for (int page = 0; page < 4; ++page)
    {
        auto* button = pages[page];
        button->setClickingTogglesState (true);
        button->setRadioGroupId (1001);
        button->setConnectedEdges (edges[page]);
        button->onClick = [this, button, page]
        {
            // A radio group sends a click for the button it switches off as well as for the one
            // switched on. Without this test the page being left would be shown again.
            if (button->getToggleState())
                showPage (page);
        };
        addAndMakeVisible (*button);
    }
    // Set without notification, because the click handler would call showPage, which uses the
    // tuner, cabinet and pedalboard pages without a null check, and those are made only in step
    // 13.
    ampButton.setToggleState (true, juce::dontSendNotification);

    // 11. MIDI footswitch button, standalone application only.
    if (grivoProcessor.midiControl != nullptr)
    {
        midiButton.setTooltip (tr ("MIDI footswitch: presets, pedals on/off, tuner"));
        midiButton.onClick = [this] { showMidiSettings(); };
        addAndMakeVisible (midiButton);
        // Starts from the count as it stands, so that requests made before this window opened are
        // not taken for new ones.
        lastTunerRequests = grivoProcessor.midiControl->tunerRequests.load();
    }

    // 12. Settings gear.
    gearButton.setTooltip (tr ("Settings"));
    gearButton.onClick = [this] { showSettingsMenu(); };
    addAndMakeVisible (gearButton);

    // 13. Pages other than the amplifier panel, and the banner, hidden.
    tunerView = std::make_unique<TunerView> (grivoProcessor);
    addChildComponent (*tunerView);
    cabView = std::make_unique<CabView> (grivoProcessor);
    addChildComponent (*cabView);
    stompView = std::make_unique<StompView> (grivoProcessor);
    addChildComponent (*stompView);
    addChildComponent (updateBanner);
    addChildComponent (rateNotice);
    addChildComponent (fileNotice);
    fileNotice.offerClose ([this] { closeFileNotice(); });
    // Escape reaches the window once the player has clicked in it.
    setWantsKeyboardFocus (true);

    // 14. Update check.
    updateCheck = std::make_unique<grivo::UpdateCheck> (GrivoProcessor::getDataFolder().getChildFile ("Update.xml"));
    // The callback may outlive the window, so it holds a safe pointer instead of `this`; once the
    // window is gone the pointer reads null and the tag is dropped.
    updateCheck->start (version, [safe = juce::Component::SafePointer<GrivoEditor> (this)] (juce::String tag)
    {
        if (safe != nullptr)
            safe->showUpdateBanner (tag);
    });

    // 15. Size, the amplifier panel, the timer.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // The stored scale is fitted to the main display each time a window opens, so a size saved on
    // a large screen does not open beyond a small one. Without a display only the fixed range
    // applies.
    const float scale = fitScale (readStoredScale(), display != nullptr ? &display->userArea : nullptr);
    setResizable (true, true);
    setResizeLimits (660, 324, 2200, 1080);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    // Setting the size runs resized() at once, while the amplifier panel does not exist yet; the
    // layout therefore tests the pages for null.
    setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));
    // Comes after the size, since the new panel gets its bounds and its scale from the resized()
    // that rebuildAmp calls itself.
    rebuildAmp();
    // Every 33 milliseconds, about 30 times a second. Started last, when all that the refresh
    // could touch has been made.
    startTimer (33);
}

GrivoEditor::~GrivoEditor()
{
    // First of all, so that no tick can reach the panel and the dialog taken down below.
    stopTimer();

    // The scale, beside the choosers' folders that the file holds too.
    const auto file = uiSettingsFile();
    auto settings = grivo::readSettingsXmlFile (file);
    // The file is read again and only one attribute changed, which keeps the others. A missing
    // file or one with another root element starts afresh.
    if (settings == nullptr || ! settings->hasTagName ("UiSettings"))
        settings = std::make_unique<juce::XmlElement> ("UiSettings");
    // The width alone is enough, as the aspect ratio is fixed: a window 1.5 times the design's
    // width stores 1.5, and fitScale takes it from there at the next opening.
    settings->setAttribute ("scale", (double) ((float) getWidth() / (float) designWidth));
    file.getParentDirectory().createDirectory();
    grivo::logFailedWrite (grivo::writeXmlFileReplacing (file, *settings));

    // The "Mute output" switch lives only as long as its window.
    grivoProcessor.muted.exchange (false);

    // The pointer reads null when the dialog has already closed; an open one is deleted here so
    // that it does not outlast the window it belongs to.
    if (midiDialog != nullptr)
        delete midiDialog.getComponent();

    ampPanel.reset();
    // JUCE requires that no component still points to a look-and-feel when it is destroyed, and
    // this one is a member of the window.
    setLookAndFeel (nullptr);

    // Menus and alerts still open drew in this window's look-and-feel, which
    // goes with the window; they keep going in the framework's.
    auto& desktop = juce::Desktop::getInstance();
    // Only windows that use this very look-and-feel are changed; those of other editors in the
    // same process keep theirs.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && &window->getLookAndFeel() == &lookAndFeel)
            window->setLookAndFeel (nullptr);
}

//==============================================================================
juce::File GrivoEditor::uiSettingsFile()
{
    return GrivoProcessor::getDataFolder().getChildFile ("UiSettings.xml");
}

float GrivoEditor::readStoredScale()
{
    const auto xml = grivo::readSettingsXmlFile (uiSettingsFile());
    if (xml == nullptr || ! xml->hasAttribute ("scale"))
        return 1.0f;
    // The number is not limited here: fitScale does that, so a stored 50 is read as 50 and then
    // brought into range.
    const auto stored = (float) xml->getDoubleAttribute ("scale", 1.0);
    // A number the file cannot mean (nan, inf) counts as a missing one.
    return std::isfinite (stored) ? stored : 1.0f;
}

float GrivoEditor::fitScale (float stored, const juce::Rectangle<int>* userArea)
{
    auto scale = stored;
    if (userArea != nullptr)
        scale = juce::jmin (scale,
                            (float) (userArea->getWidth() - 20) / (float) designWidth,
                            (float) (userArea->getHeight() - 60) / (float) designHeight);
    // Limited last, so the lower bound wins over the screen: where there is room for 0.5 only, the
    // window opens at 0.6 and reaches past the usable area.
    return juce::jlimit (minScale, maxScale, scale);
}

//==============================================================================
void GrivoEditor::resized()
{
    const auto s = designScale();
    // A window without size has no scale to lay out with; the areas keep their former values until
    // a real size arrives.
    if (s <= 0.0f)
        return;

    lookAndFeel.setWindowScale (s);
    const auto transform = juce::AffineTransform::scale (s);
    // All bounds below are in design units, and this transform turns them into pixels. A child
    // added later has no transform until the next resized(), which is why rebuildAmp calls it. The
    // corner and the tooltip are left out because they work in window pixels.
    for (auto* child : getChildren())
        if (child != resizableCorner.get() && child != &tooltipWindow)
            child->setTransform (transform);
    if (resizableCorner != nullptr)
        resizableCorner->toFront (false);

    ampBox.setBounds (156, 12, 184, 34);
    presetBox.setBounds (356, 12, 184, 34);
    saveButton.setBounds (546, 12, 62, 34);
    deleteButton.setBounds (614, 12, 70, 34);
    if (midiButton.isVisible())
        midiButton.setBounds (690, 12, 50, 34); // 6 units short of the gear, as the other buttons keep
    gearButton.setBounds (746, 12, 34, 34);
    stompButton.setBounds (788, 12, 84, 34);
    ampButton.setBounds (872, 12, 64, 34);
    cabButton.setBounds (936, 12, 64, 34);
    tunerButton.setBounds (1000, 12, 84, 34);

    // Has to be set before layoutStrip, which divides it up, and paintBackground draws the panel
    // from the same rectangle.
    bottomStrip = { 16, 432, 1068, 96 };
    const juce::Rectangle<int> pageArea (16, 58, 1068, 358);
    for (juce::Component* page : { (juce::Component*) ampPanel.get(), (juce::Component*) tunerView.get(),
                                   (juce::Component*) cabView.get(), (juce::Component*) stompView.get() })
        if (page != nullptr)
            page->setBounds (pageArea);
    updateBanner.setBounds (230, 370, 640, 38);
    rateNotice.setBounds (150, 318, 800, 44);
    // The notice sits elsewhere on each page, so showPage must set currentPage before it calls
    // this.
    fileNotice.setBounds (fileNoticeBounds[(size_t) juce::jlimit (0, 3, currentPage)]);
    // An open chooser covers the whole design area and is brought forward last, above the corner
    // raised earlier.
    if (auto* chooser = fileChoosers.shown())
    {
        chooser->setBounds (0, 0, designWidth, designHeight);
        chooser->toFront (false);
    }

    layoutStrip();
}

// Cuts the strip up from the left, taking each width from what `rest` still holds; the limits keep
// a narrow strip from giving negative sizes. Of the 1036 units inside the margins, three knob
// columns with gaps take 462, the cabinet 300, a gap 16, the switches 104 and a gap 24. The last
// 130 go to the meters, so widening anything here narrows them.
void GrivoEditor::layoutStrip()
{
    const auto content = bottomStrip.reduced (16, 10);
    auto rest = content;

    const std::pair<juce::Slider*, juce::Label*> columns[] = {
        { &inputKnob, &inputLabel }, { &gateKnob, &gateLabel }, { &outputKnob, &outputLabel }
    };
    for (const auto& [knob, label] : columns)
    {
        const auto column = rest.removeFromLeft (juce::jmin (140, rest.getWidth()));
        const int labelHeight = juce::jmin (22, content.getHeight());
        label->setBounds (column.getX(), column.getY(), column.getWidth(), labelHeight);
        knob->setBounds (column.getX(), column.getY() + labelHeight + 2, juce::jmin (column.getWidth(), 130),
                         juce::jmax (0, content.getHeight() - labelHeight - 4));
        rest.removeFromLeft (juce::jmin (14, rest.getWidth()));
    }

    // Measured in the font the look-and-feel draws the label with (the
    // window's face, which in Japanese is not the label's own).
    auto textWidth = [] (juce::Label& label)
    {
        return (int) label.getLookAndFeel().getLabelFont (label).getStringWidthFloat (label.getText());
    };
    autoGainButton.setBounds (inputLabel.getX() + textWidth (inputLabel) + 10, inputLabel.getY() + 1, 104, 20);
    gateLampArea = { gateLabel.getX() + textWidth (gateLabel) + 12, gateLabel.getY() + 6, 11, 11 };

    auto cabinet = rest.removeFromLeft (juce::jmin (300, rest.getWidth()));
    const int labelHeight = juce::jmin (22, content.getHeight());
    auto topRow = cabinet.withHeight (labelHeight);
    cabinetLabel.setBounds (topRow.removeFromLeft (juce::jmin (80, topRow.getWidth())));
    irNameArea = topRow;
    // Centres the 36-unit row in the space under the label: with 76 units of height and a 22-unit
    // label, 9 are left above and 9 below. The load button is cut from the right first and the
    // list takes the remainder.
    auto row = juce::Rectangle<int> (cabinet.getX(),
                                     content.getY() + labelHeight + (content.getHeight() - labelHeight - 36) / 2,
                                     cabinet.getWidth(), 36);
    loadIrButton.setBounds (row.removeFromRight (juce::jmin (96, row.getWidth())));
    row.removeFromRight (juce::jmin (8, row.getWidth()));
    cabBox.setBounds (row);

    rest.removeFromLeft (juce::jmin (16, rest.getWidth()));
    const auto toggles = rest.removeFromLeft (juce::jmin (104, rest.getWidth()));
    // The switches keep their full 104 units even when the space is narrower; they are then
    // centred on it and overlap both sides equally.
    const int toggleX = toggles.getWidth() < 104 ? toggles.getCentreX() - 52 : toggles.getX();
    // The y at which a single 24-unit switch would be centred. The pair is set around it: with c
    // at 468 the limiter spans 464 to 488 and Dual Mono 494 to 518, which is the strip's inner
    // bottom edge.
    const int c = content.getY() + (content.getHeight() - 24) / 2;
    // Six units apart, so that the two read as two switches.
    limiterToggle.setBounds (toggleX, c - 4, 104, 24);
    dualMonoToggle.setBounds (toggleX, c + 26, 104, 24);

    rest.removeFromLeft (juce::jmin (24, rest.getWidth()));
    meterArea = { rest.getX(), bottomStrip.getY() + 26, rest.getWidth(), content.getHeight() - 16 };
}

//==============================================================================
void GrivoEditor::paint (juce::Graphics& g)
{
    // The background, the logo and the strip's panel never move: they are
    // drawn from a picture made once per size and pixel scale, and only the
    // texts, lamps and meters are painted over it.
    {
        // The amplifier panel, the pedalboard and the cabinet page cover
        // their page but for its rounded corners: the background under them
        // is never seen and not drawn. (The tuner lets a little of it through.)
        const juce::Graphics::ScopedSaveState state (g);
        const juce::Component* opaquePage = nullptr;
        for (const juce::Component* page : { (const juce::Component*) ampPanel.get(), (const juce::Component*) stompView.get(),
                                             (const juce::Component*) cabView.get() })
            if (page != nullptr && page->isVisible() && ! page->getBounds().isEmpty())
                opaquePage = page;
        if (opaquePage != nullptr)
        {
            // The scale transform is added to the graphics only further down, so the page's design
            // bounds are turned into pixels by hand here.
            const auto page = opaquePage->getBounds().toFloat() * designScale();
            const auto corner = 14.0f * designScale() + 1.0f;
            // Two overlapping rectangles, one short in width and one in height, form a cross that
            // leaves out just the four corner squares, where the background shows past the
            // rounding. The edges are rounded inwards, so a pixel the page covers only in part is
            // still drawn.
            for (const auto& hidden : { page.reduced (corner, 1.0f), page.reduced (1.0f, corner) })
                if (! hidden.isEmpty())
                    g.excludeClipRegion ({ (int) std::ceil (hidden.getX()), (int) std::ceil (hidden.getY()),
                                           (int) std::floor (hidden.getRight()) - (int) std::ceil (hidden.getX()),
                                           (int) std::floor (hidden.getBottom()) - (int) std::ceil (hidden.getY()) });
        }
        // Stays within the saved state, so that the excluded area applies to the background alone.
        // The picture is painted by paintBackground, which adds the scale itself; scaling before
        // this call would apply it twice.
        background.draw (g, getWidth(), getHeight(), {}, [this] (juce::Graphics& picture) { paintBackground (picture); }, true);
    }
    // From here on everything is drawn in design units, as the areas set by layoutStrip are.
    g.addTransform (juce::AffineTransform::scale (designScale()));

    // Recorded while painting, for mouseMove and mouseDown, so the logo reacts to the mouse only
    // after the first paint. The height is 36 and the width follows the picture: 200 by 50 gives
    // 144. paintBackground works out the same rectangle and must agree.
    if (logo.isValid())
        logoArea = juce::Rectangle<float> (18.0f, 11.0f, (float) logo.getWidth() * 36.0f / (float) logo.getHeight(), 36.0f)
                       .getSmallestIntegerContainer();

    // Impulse-response name.
    g.setFont (uiFont (12.5f, false));
    if (grivoProcessor.irLoaded.load())
    {
        g.setColour (col::ink.withAlpha ((juce::uint8) 0xcc));
        g.drawFittedText (grivoProcessor.irDisplayName, irNameArea, juce::Justification::centredRight, 1);
    }
    else
    {
        // Dimmer than a loaded name, still readable on the strip.
        g.setColour (col::mute.withAlpha ((juce::uint8) 0xcc));
        g.drawFittedText (tr ("no IR loaded"), irNameArea, juce::Justification::centredRight, 1);
    }

    // Gate lamp: red when closed, green when open, dark when the gate is off.
    {
        const auto lamp = gateLampArea.toFloat();
        juce::Colour c (0xff2b2a2e);
        // A negative value stands for a gate that is off and leaves the dark colour without a
        // halo. From 0 to 1 the lamp blends from red to green, and anything higher counts as 1.
        if (gateShown >= 0.0f)
        {
            c = col::lamp.interpolatedWith (juce::Colour (0xff5bd66b), juce::jmin (gateShown, 1.0f));
            g.setColour (c.withAlpha ((juce::uint8) 0x59));
            g.fillEllipse (lamp.expanded (4.0f));
        }
        g.setColour (c);
        g.fillEllipse (lamp);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.drawEllipse (lamp, 1.0f);
    }

    // Meters.
    const auto now = millisecondClock();
    // One row holds, from the left, a 30-unit label, the bar, a 6-unit gap and a lamp as wide as
    // the row is high. A row of 130 by 24 leaves a bar of 130 - 30 - 24 - 6 = 70. mutedWordArea
    // repeats this sum, so a change here belongs there too.
    auto meterRow = [&g] (juce::Rectangle<float> r, float level, const char* label, bool clip)
    {
        g.setColour (col::mute);
        g.setFont (uiFont (12.0f, false));
        const auto labelWidth = juce::jmin (r.getWidth(), 30.0f);
        g.drawText (label, r.withWidth (labelWidth), juce::Justification::centredLeft, false);
        const auto x2 = r.getX() + labelWidth;
        const auto w2 = r.getWidth() - labelWidth;
        const auto h = r.getHeight();

        const auto u = juce::jmin (w2, h);
        const juce::Rectangle<float> lampArea (x2 + w2 - u + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, u - 2.0f),
                                               juce::jmax (0.0f, h - 2.0f));
        const auto barWidth = w2 - u - juce::jmin (w2 - u, 6.0f);

        juce::Colour lampColour (0xff3a2a2a);
        if (clip)
        {
            g.setColour (col::lamp.withAlpha ((juce::uint8) 0x59));
            g.fillEllipse (lampArea.expanded (3.0f));
            lampColour = col::lamp;
        }
        g.setColour (lampColour);
        g.fillEllipse (lampArea);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.drawEllipse (lampArea, 1.0f);

        g.setColour (juce::Colour (0xff242327));
        g.fillRoundedRectangle (x2, r.getY(), barWidth, h, 4.0f);
        // The bar covers the 48 dB below full level. Level 1.0 is 0 dB and fills it; 0.5 is about
        // -6 dB and gives 42 / 48, or 0.875; -48 dB and less give 0. Silence skips the sum, since
        // the logarithm of 0 is not finite.
        float fraction = 0.0f;
        if (level > 0.0f)
            fraction = juce::jlimit (0.0f, 1.0f, (juce::jmax (20.0f * std::log10 (level), -60.0f) + 48.0f) / 48.0f);
        // The gradient runs over the whole bar, not over the filled part, so a place on the bar
        // keeps its colour: a low level shows green only, and red appears as the level nears the
        // right end.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6fd36f), x2, 0.0f,
                                                 col::lamp, x2 + barWidth, 0.0f, false));
        g.fillRoundedRectangle (x2, r.getY(), juce::jmax (0.0f, barWidth * fraction), h, 4.0f);
    };

    // The area is split into halves, each row 3 units in from its half's edges: from y 458 with
    // height 60, IN spans 461 to 485 and OUT 491 to 515.
    const auto meters = meterArea.toFloat();
    const auto x = meters.getX(), y = meters.getY(), w = meters.getWidth(), h = meters.getHeight();
    const auto half = juce::jmin (h, h * 0.5f);
    meterRow ({ x, y + 3.0f, juce::jmax (0.0f, w), juce::jmax (0.0f, half - 6.0f) }, inPeakShown, "IN", now < inClipUntil);
    const juce::Rectangle<float> outRow (x, y + half + 3.0f, juce::jmax (0.0f, w), juce::jmax (0.0f, h - half - 6.0f));
    meterRow (outRow, outPeakShown, "OUT", now < outClipUntil);

    if (grivoProcessor.muted.load())
        paintMutedWord (g, mutedWordArea());
}

juce::Rectangle<float> GrivoEditor::mutedWordArea() const
{
    // Over the OUT bar's middle, on a backing of its own: the bar's green to
    // red under white letters read at 2.4 to 3.7:1 while there was signal.
    const auto meters = meterArea.toFloat();
    // Works out the OUT bar again as paint and its meterRow lay it out: past the 30-unit label,
    // and short of the lamp and the gap at the right. With the area at x 938 and 130 wide, the bar
    // starts at 968 and is 70 wide.
    const auto half = juce::jmin (meters.getHeight(), meters.getHeight() * 0.5f);
    const auto rowHeight = juce::jmax (0.0f, meters.getHeight() - half - 6.0f);
    const auto bar = juce::Rectangle<float> (meters.getX() + 30.0f, meters.getY() + half + 3.0f,
                                             juce::jmax (0.0f, meters.getWidth() - juce::jmin (meters.getWidth(), rowHeight + 6.0f) - 30.0f),
                                             rowHeight);
    const auto width = juce::jmin (bar.getWidth(), uiFont (mutedWordHeight, true).getStringWidthFloat ("MUTED") + 10.0f);
    return bar.withSizeKeepingCentre (width, juce::jmin (bar.getHeight(), mutedWordHeight + 4.0f));
}

void GrivoEditor::paintMutedWord (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (col::bg);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colours::white);
    g.setFont (uiFont (mutedWordHeight, true));
    g.drawText ("MUTED", area, juce::Justification::centred, false);
}

juce::Rectangle<int> GrivoEditor::bypassTagArea() const
{
    // The tag straddles the button's lower edge. With the button from 872 to 936 and its bottom at
    // 46, the tag covers 877 to 931 across and 40 to 53 down, ending above the page area at 58.
    const auto button = ampButton.getBounds();
    return { button.getCentreX() - 27, button.getBottom() - 6, 54, 13 };
}

// A bypassed amplifier changes the sound of every page, so the AMP page
// button carries a tag saying so, in amber (red marks the page selected).
void GrivoEditor::paintOverChildren (juce::Graphics& g)
{
    // The chooser covers the window and what is drawn over its children.
    if (! bypassShown || fileChoosers.shown() != nullptr)
        return;
    // JUCE hands this method window pixels, as it does paint, so the scale is added here again.
    // The tag has to be drawn after the children because it overlaps the AMP button.
    g.addTransform (juce::AffineTransform::scale (designScale()));
    const auto tag = bypassTagArea().toFloat();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillRoundedRectangle (tag.translated (0.0f, 1.0f), 4.0f);
    g.setColour (col::caution);
    g.fillRoundedRectangle (tag, 4.0f);
    g.setColour (juce::Colour (0xff111111));
    g.setFont (uiFont (9.0f, true));
    g.drawText ("BYPASS", tag, juce::Justification::centred, false);
}

void GrivoEditor::paintBackground (juce::Graphics& g) const
{
    // The result is kept as a picture, so only what stays the same between two sizes may be drawn
    // here; anything that changes at run time would stay as it was when the picture was made.
    g.fillAll (col::bg);
    g.addTransform (juce::AffineTransform::scale (designScale()));

    // A radial gradient: lightest at the middle of the top edge, it reaches the plain background
    // colour 378 units away.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2830), 550.0f, 0.0f,
                                             col::bg, 550.0f, 378.0f, true));
    g.fillRect (0, 0, designWidth, designHeight);

    if (logo.isValid())
    {
        const auto area = juce::Rectangle<float> (18.0f, 11.0f,
                                                  (float) logo.getWidth() * 36.0f / (float) logo.getHeight(), 36.0f);
        g.setOpacity (1.0f);
        g.drawImage (logo, area, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, false);
    }

    const auto strip = bottomStrip.toFloat();
    g.setColour (col::panel);
    g.fillRoundedRectangle (strip, 12.0f);
    g.setColour (col::line);
    // Moved in by half a unit, so that the one-unit outline lies wholly inside the strip and not
    // half outside its edge.
    g.drawRoundedRectangle (strip.getX() + 0.5f, strip.getY() + 0.5f, juce::jmax (0.0f, strip.getWidth() - 1.0f),
                            juce::jmax (0.0f, strip.getHeight() - 1.0f), 12.0f, 1.0f);
}

void GrivoEditor::repaintDesignArea (juce::Rectangle<int> area)
{
    // Rounded outwards, so that edge pixels covered in part are repainted too: at scale 1.5, units
    // 10 to 15 become pixels 15 to 22.5 and are repainted up to 23.
    repaint ((area.toFloat() * designScale()).getSmallestIntegerContainer());
}

//==============================================================================
GrivoEditor::GearButton::GearButton() : juce::Button ("Settings") {}

GrivoEditor::GearButton::~GearButton() = default;

void GrivoEditor::GearButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Rectangle<float> r (1.0f, 1.0f, juce::jmax (0.0f, (float) getWidth() - 2.0f),
                                    juce::jmax (0.0f, (float) getHeight() - 2.0f));
    auto body = juce::Colour (0xff2a2a2e);
    if (down)
        body = body.brighter (0.25f);
    else if (highlighted)
        body = body.brighter (0.12f);
    g.setColour (body);
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (juce::Colour (0xff4a4a50));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    const auto cx = 1.0f + r.getWidth() / 2.0f, cy = 1.0f + r.getHeight() / 2.0f;
    const auto outer = juce::jmin (r.getWidth(), r.getHeight()) * 0.34f;
    const auto inner = outer * 0.74f;
    juce::Path gear;
    // Of every four points, the first and last lie on the inner radius and the two between on the
    // outer: points 0, 3, 4 and 7 are in, 1, 2, 5 and 6 are out. For point 0, -1 & 2 is 2, so the
    // outline starts in a gap. 32 points make the eight teeth.
    for (int j = 0; j < 32; ++j)
    {
        // Two points out, two in: eight teeth.
        const auto radius = (((j - 1) & 2) != 0) ? inner : outer;
        const auto a = (float) j * juce::MathConstants<float>::twoPi / 32.0f;
        // Sine for x and minus cosine for y put angle 0 at the top and run clockwise.
        const juce::Point<float> point (cx + radius * std::sin (a), cy - radius * std::cos (a));
        if (j == 0)
            gear.startNewSubPath (point);
        else
            gear.lineTo (point);
    }
    gear.closeSubPath();
    const auto hole = 0.8f * inner;
    gear.addEllipse (cx - hole / 2.0f, cy - hole / 2.0f, hole, hole);
    // With the even-odd rule the ellipse inside the outline is left unfilled, which makes it the
    // gear's hole; the non-zero rule could fill it in.
    gear.setUsingNonZeroWinding (false);
    g.setColour (juce::Colour (0xffd8d8dc).withAlpha (isEnabled() ? 1.0f : 0.4f));
    g.fillPath (gear);
}

//==============================================================================
juce::TextButton* GrivoEditor::pageButton (int page)
{
    // The page numbers are those of the constructor's button array, of showPage and of
    // fileNoticeBounds; a reordering has to reach all of them. Any other number gives null, which
    // the caller must expect.
    switch (page)
    {
        case 0: return &stompButton;
        case 1: return &ampButton;
        case 2: return &cabButton;
        case 3: return &tunerButton;
        default: return nullptr;
    }
}

void GrivoEditor::showPage (int page)
{
    // Set first, because the resized() below picks the notice's place by it.
    currentPage = page;
    tunerView->setVisible (page == 3);
    cabView->setVisible (page == 2);
    stompView->setVisible (page == 0);
    if (ampPanel != nullptr)
        ampPanel->setVisible (page == 1);

    raisePage (page);
    // Sound is muted only while the tuner page shows with its switch on. Leaving the page lifts
    // the mute but not the switch, so coming back mutes again.
    grivoProcessor.muted.exchange (page == 3 && tunerView->muteToggle.getToggleState());

    resized();
    repaint();
    // Last, because raisePage has just put a page in front of the banner and the notices.
    raiseFloating();
}

void GrivoEditor::raisePage (int page)
{
    // The amplifier panel needs no raising: the other pages are hidden
    // while it shows.
    if (page == 3)
        tunerView->toFront (false);
    else if (page == 2)
        cabView->toFront (false);
    else if (page == 0)
        stompView->toFront (false);
}

// Over what the player reads least, clear of every control: STOMP and CAB
// below the slots and the microphones, over the help line and the strip's
// top margin; AMP in the panel's heading beside the amplifier's name, clear
// of BYPASS and the knobs' labels; TUNER below the needle's scale and its
// reading, between the A4 buttons and "Mute output", down to the strip's
// top margin.
const std::array<juce::Rectangle<int>, 4> GrivoEditor::fileNoticeBounds { {
    { 150, 389, 790, 51 },
    { 430, 61, 516, 75 },
    { 150, 389, 790, 51 },
    { 256, 351, 648, 87 },
} };

bool GrivoEditor::standalone() const
{
    return grivoProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

void GrivoEditor::showFileNotice()
{
    // The notice is brought forward only when it appears. A mere change of its text leaves the
    // order alone, so it does not climb over a chooser opened since.
    const bool wasShown = fileNotice.isVisible();
    fileNotice.show (fileNoticeLines.text());
    if (fileNotice.isVisible() && ! wasShown)
        fileNotice.toFront (false);
}

void GrivoEditor::closeFileNotice()
{
    // The lines are closed first, and showFileNotice then reads their text anew; hiding the
    // component alone would let the next call show the same text again.
    fileNoticeLines.close();
    showFileNotice();
}

void GrivoEditor::focusGained (FocusChangeType)
{
    // When the window itself gains the focus while a chooser is open, the chooser is told to hold
    // on to the keyboard.
    if (auto* chooser = openChooser())
        chooser->keepKeyboard();
}

bool GrivoEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape is used up only when there is a notice to close; otherwise the key is reported as not
    // handled, so that others may still act on it.
    if (key == juce::KeyPress::escapeKey && fileNotice.isVisible())
    {
        closeFileNotice();
        return true;
    }
    return false;
}

void GrivoEditor::raiseFloating()
{
    // Each call puts its component above the one before, so the order here is the stacking order:
    // the file notice ends on top, then the rate notice, the banner and the corner. Hidden ones
    // are passed over.
    if (resizableCorner != nullptr)
        resizableCorner->toFront (false);
    if (updateBanner.isVisible())
        updateBanner.toFront (false);
    if (rateNotice.isVisible())
        rateNotice.toFront (false);
    if (fileNotice.isVisible())
        fileNotice.toFront (false);
}

void GrivoEditor::rebuildAmp()
{
    const auto* raw = grivoProcessor.parameters.getRawParameterValue ("amp");
    const int a = raw != nullptr ? (int) raw->load() : 0;
    // With an empty list the size less one is -1, which is raised to 0.
    const int last = juce::jmax (0, (int) grivoProcessor.ampInfos.size() - 1);
    // An index out of range shows the nearest amplifier: of twelve, 15 shows number 11 and -1
    // shows number 0.
    shownAmp = a < 0 ? 0 : juce::jmin (a, last);

    // The old panel is destroyed before the new one is built; by assignment alone, both would
    // exist at once for a moment.
    ampPanel.reset();
    ampPanel = std::make_unique<AmpPanel> (grivoProcessor, shownAmp);
    addAndMakeVisible (*ampPanel);
    if (ampPanel->loadModelButton != nullptr)
        ampPanel->onLoadModel = [this] { chooseNamModel(); };

    // Gives the new panel its bounds and its scale transform, which it lacks until then.
    resized();
    // The panel was added visible and in front. On any other page it is hidden and that page
    // raised again, so that changing the amplifier does not change the page.
    if (currentPage != 1)
    {
        ampPanel->setVisible (false);
        raisePage (currentPage);
    }
    raiseFloating();
}

void GrivoEditor::refreshPresetList()
{
    // Drops the remembered names first, so that a preset saved or deleted a moment ago is seen at
    // once.
    presetNameCache.forget();
    showPresetNames (presetNameCache.names (PresetActions::presetsFolder(), millisecondClock()));
}

void GrivoEditor::showPresetNames (const juce::StringArray& names)
{
    // Clearing and selecting both go without notification: onChange calls refreshPresetList, which
    // leads back here.
    presetBox.clear (juce::dontSendNotification);
    // Empty names are skipped but still use up their number, so an id is always the position in
    // `names` plus one. With "A", "" and "B" the ids are 1 and 3, and a current "B", at index 2,
    // selects id 3.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            presetBox.addItem (names[i], i + 1);

    const auto current = grivoProcessor.parameters.state.getProperty ("presetName").toString();
    // An empty name means no preset and is not searched for, as it could match an empty entry in
    // the list. A name that is not listed also gives -1: the box then shows no selection and
    // Delete is disabled.
    const int index = current.isNotEmpty() ? names.indexOf (current) : -1;
    presetBox.setSelectedId (index >= 0 ? index + 1 : 0, juce::dontSendNotification);
    deleteButton.setEnabled (index >= 0);
}

//==============================================================================
juce::Point<int> GrivoEditor::designPoint (const juce::MouseEvent& e) const
{
    // Turns window pixels back into design units, in which logoArea and meterArea are kept.
    // Without a valid scale it answers the origin instead of dividing by zero.
    const auto s = designScale();
    if (s <= 0.0f)
        return {};
    return { (int) (e.position.x / s), (int) (e.position.y / s) };
}

void GrivoEditor::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (logoArea.contains (designPoint (e)) ? juce::MouseCursor::PointingHandCursor
                                                        : juce::MouseCursor::NormalCursor);
}

void GrivoEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = designPoint (e);
    if (meterArea.contains (p))
    {
        // A lamp is lit while the clock is below its time, so 0 puts both out at once; the repaint
        // shows it without waiting for the timer.
        inClipUntil = 0;
        outClipUntil = 0;
        repaintDesignArea (meterArea);
    }
    else if (logoArea.contains (p))
    {
        showAbout();
    }
}

//==============================================================================
void GrivoEditor::showSettingsMenu() { showWindowMenu (settingsMenu.build(), gearButton); }
void GrivoEditor::showAbout() { aboutBox.show(); }
void GrivoEditor::savePresetDialog() { presetActions.showSaveDialog(); }
void GrivoEditor::deletePresetDialog() { presetActions.showDeleteDialog(); }
void GrivoEditor::autoGainClicked() { autoGainActions.clicked(); }
void GrivoEditor::updateAutoGainButton() { autoGainActions.updateButton(); }
void GrivoEditor::chooseImpulseResponse() { fileChoosers.chooseImpulseResponse(); }
void GrivoEditor::chooseNamModel() { fileChoosers.chooseNamModel(); }

void GrivoEditor::openFileChooser (grivo::ChooserRequest request, std::function<void (const juce::File&)> onChosen)
{
    fileChoosers.open (std::move (request), std::move (onChosen));
}

void GrivoEditor::showModelName()
{
    // Repaints only when the name has really changed, so it can be called often at little cost.
    if (ampPanel != nullptr && ampPanel->modelName != grivoProcessor.namDisplayName)
    {
        ampPanel->modelName = grivoProcessor.namDisplayName;
        ampPanel->repaint();
    }
}
