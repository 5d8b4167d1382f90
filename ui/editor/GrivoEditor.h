#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/dialogs/WindowFileChooser.h"
#include "ui/look/AmpLookAndFeel.h"
#include "ui/editor/AboutBox.h"
#include "ui/editor/AutoGainActions.h"
#include "ui/editor/FileChoosers.h"
#include "ui/editor/FileNoticeLines.h"
#include "ui/editor/PresetActions.h"
#include "ui/editor/PresetNameCache.h"
#include "ui/editor/SettingsMenu.h"
#include "ui/editor/StatusNotice.h"
#include "ui/editor/UpdateBanner.h"
#include "ui/faces/CachedPicture.h"
#include "text/Localisation.h"
#include "update/UpdateCheck.h"

#include <array>
#include <functional>
#include <memory>

class GrivoProcessor;
class AmpPanel;
class CabView;
class StompView;
class TunerView;

// The plug-in window: a top bar (logo, amplifier and preset lists, MIDI,
// settings and page buttons), one of four pages, a floating update banner and
// a bottom strip with the input, gate and output knobs, auto gain, cabinet,
// limiter, dual mono and the meters. Laid out in 1100 x 540 design units and
// scaled as a whole; polls the processor from a 33 ms timer.
class GrivoEditor : public juce::AudioProcessorEditor,
                    public juce::Timer
{
public:
    static constexpr int designWidth = 1100;
    static constexpr int designHeight = 540;
    static constexpr const char* version = "1.9.0";

    explicit GrivoEditor (GrivoProcessor& processor);
    ~GrivoEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    // Escape closes the notice of files that did not load.
    bool keyPressed (const juce::KeyPress&) override;
    // The display gave the window the keyboard: an open chooser keeps it.
    void focusGained (FocusChangeType) override;

    // The 33 ms refresh step; public so that tests can run one tick.
    void timerCallback() override;

    void rebuildAmp();
    void showPage (int page);
    void refreshPresetList();

    // Menus and dialogs: the buttons' handlers, each handing on to the part
    // of the window that owns the menu or dialog (below).
    void showSettingsMenu();
    void showAbout();
    void savePresetDialog();
    void deletePresetDialog();
    void autoGainClicked();
    void updateAutoGainButton();
    void chooseImpulseResponse();
    void chooseNamModel();

    // Asks for a file of a kind in the window's own chooser (through
    // chooseFile), starting where the current or last file of that kind came
    // from when the request names no folder; the chosen file's folder is
    // kept for the kind. `onChosen` gets the file, or an empty one when
    // cancelled. The standalone application's state choosers come here too.
    void openFileChooser (grivo::ChooserRequest request, std::function<void (const juce::File&)> onChosen);
    // The chooser on show over the window, if any.
    WindowFileChooser* openChooser() const { return fileChoosers.shown(); }

    // MIDI footswitch dialog (standalone application only).
    void showMidiSettings();

    // Where "MUTED" stands over the OUT meter while the processor is muted
    // (design units), on a backing of its own.
    juce::Rectangle<float> mutedWordArea() const;
    static constexpr float mutedWordHeight = 11.5f;

    // Update banner.
    void showUpdateBanner (const juce::String& tag);
    void skipOfferedVersion();

    // Seams: the millisecond counter the lamps and captions read, and the
    // browser the About box opens addresses in.
    std::function<juce::uint32()> millisecondClock = [] { return juce::Time::getMillisecondCounter(); };
    grivo::OpenUrl openUrl = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    // Every message box goes through here (the framework's alert windows
    // keep their message text to themselves; tests read it on the way).
    grivo::ShowAlert showAlert = [] (const juce::MessageBoxOptions& options, std::function<void (int)> callback)
    { juce::AlertWindow::showAsync (options, std::move (callback)); };

    // Seam: what a chooser answers. Production shows the window's chooser
    // over the window; tests see the request and answer at once.
    FileChoosers::ChooseFile chooseFile =
        [this] (const grivo::ChooserRequest& request, std::function<void (const juce::File&)> onChosen)
        { fileChoosers.show (request, std::move (onChosen)); };

    // Window scale: the stored scale fitted to the display's user area and
    // clamped (no user area: only clamped).
    static float fitScale (float stored, const juce::Rectangle<int>* userArea);
    static float readStoredScale();
    static juce::File uiSettingsFile();

    class GearButton : public juce::Button
    {
    public:
        GearButton();
        ~GearButton() override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    //==========================================================================
    // The processor this window shows (the base class keeps it only as an
    // audio processor, under the name `processor`).
    GrivoProcessor& grivoProcessor;
    // First: every text and face of the window is looked up in the language
    // it opened with.
    grivo::lang::WindowLanguage language;
    AmpLookAndFeel lookAndFeel;
    juce::Image logo;
    juce::Rectangle<int> logoArea;
    std::unique_ptr<grivo::UpdateCheck> updateCheck;
    UpdateBanner updateBanner;
    StatusNotice rateNotice;
    StatusNotice fileNotice; // a file of the session that did not load
    FileNoticeLines fileNoticeLines { standalone() };
    // What the rate's notice last said: nothing (0), a refused rate (1), a
    // failed preparation (2); the rate refused.
    struct
    {
        int silence = 0;
        double rate = 0.0;
    } rateNoticeShown;
    // The cabinet list's "Custom IR": the response is in use.
    static constexpr int customResponseCabinet = 11;
    // Where the file notice floats over each page (design units, STOMP, AMP,
    // CAB, TUNER): where it hides the least the player works with.
    static const std::array<juce::Rectangle<int>, 4> fileNoticeBounds;
    // The player closed the file notice (its close button, Escape).
    void closeFileNotice();
    juce::String offeredVersion;
    int shownAmp = -1;
    int lastStateLoadCount = 0;

    juce::ComboBox ampBox, presetBox, cabBox;
    juce::TextButton stompButton { "STOMP" }, ampButton { "AMP" }, cabButton { "CAB" },
        tunerButton { "TUNER" }, loadIrButton, saveButton, deleteButton, midiButton { "MIDI" };
    GearButton gearButton;

    int lastTunerRequests = 0;
    int pageBeforeTuner = 1;
    std::unique_ptr<TunerView> tunerView;
    int tunerTicks = 0;
    juce::Rectangle<int> irNameArea, gateLampArea;
    float gateShown = -1.0f;
    std::unique_ptr<StompView> stompView;
    int currentPage = 1;
    std::unique_ptr<CabView> cabView;
    std::unique_ptr<AmpPanel> ampPanel;

    juce::Slider inputKnob, gateKnob, outputKnob;
    juce::Label inputLabel, gateLabel, outputLabel, cabinetLabel;
    juce::TextButton autoGainButton;
    juce::ToggleButton limiterToggle { "Limiter" }, dualMonoToggle { "Dual Mono" };

    std::unique_ptr<juce::ComboBoxParameterAttachment> cabAttachment;
    std::unique_ptr<juce::ParameterAttachment> ampAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> inputAttachment, gateAttachment, outputAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> limiterAttachment, dualMonoAttachment;

    // The amplifier's bypass as the AMP page button's tag last showed it,
    // and where that tag hangs (design units): under the button, over its
    // lower edge, so it shows on every page.
    bool bypassShown = false;
    juce::Rectangle<int> bypassTagArea() const;
    static void paintMutedWord (juce::Graphics&, juce::Rectangle<float> area);

    float inPeakShown = 0.0f, outPeakShown = 0.0f;
    juce::uint32 inClipUntil = 0, outClipUntil = 0;
    juce::Rectangle<int> bottomStrip, meterArea;

    // Shows the tooltips the controls carry (the framework shows none without one).
    juce::TooltipWindow tooltipWindow { this, 700 };
    // The open MIDI footswitch dialog, closed with the window: it reads the
    // processor's MIDI control, which may go before the dialog would.
    juce::Component::SafePointer<juce::DialogWindow> midiDialog;

    // The window's menus and dialogs, each lent what it works with.
    AboutBox aboutBox;
    SettingsMenu settingsMenu;
    PresetActions presetActions;
    AutoGainActions autoGainActions;
    FileChoosers fileChoosers;

private:
    // The standalone application says when it tries again in its own words.
    bool standalone() const;
    void showFileNotice();
    void layoutStrip();
    void paintBackground (juce::Graphics&) const;
    void showPresetNames (const juce::StringArray& names);
    // The amplifier panel's capture name, after a model was chosen.
    void showModelName();
    void repaintDesignArea (juce::Rectangle<int> area);
    float designScale() const { return (float) getWidth() / (float) designWidth; }
    juce::Point<int> designPoint (const juce::MouseEvent&) const;
    juce::TextButton* pageButton (int page);
    // Brings the page shown in front of the others, and what floats over
    // every page (the resize corner, the banner, the notices) in front of it.
    void raisePage (int page);
    void raiseFloating();

    // The names the timer compares the list with, without listing the
    // folder on every tick.
    PresetNameCache presetNameCache;

    // The window's background with the logo and the strip's panel.
    CachedPicture background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrivoEditor)
};
