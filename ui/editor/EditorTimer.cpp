// The 33 ms refresh: the only way state flows from the processor into the
// window. Repaints only what it changed.
#include "ui/editor/GrivoEditor.h"

#include "midi/MidiControl.h"
#include "processor/GrivoProcessor.h"
#include "text/Localisation.h"
#include "ui/pages/AmpPanel.h"
#include "ui/pages/CabView.h"
#include "ui/pages/TunerView.h"

#include <cmath>

void GrivoEditor::timerCallback()
{
    // 1. The MIDI tuner footswitch: an odd number of presses toggles the tuner.
    if (grivoProcessor.midiControl != nullptr)
    {
        const int requests = grivoProcessor.midiControl->tunerRequests.load();
        if (requests != lastTunerRequests)
        {
            const int presses = requests - lastTunerRequests;
            lastTunerRequests = requests;
            if ((presses & 1) != 0)
            {
                if (currentPage == 3)
                {
                    const int back = pageBeforeTuner;
                    if (auto* button = pageButton (back))
                        button->setToggleState (true, juce::dontSendNotification);
                    showPage (back);
                }
                else
                {
                    pageBeforeTuner = currentPage;
                    tunerButton.setToggleState (true, juce::dontSendNotification);
                    showPage (3);
                }
            }
        }
    }

    // 2. Amplifier change; a user's change also picks the new amplifier's
    // cabinet, unless a custom impulse response is loaded. After a state or
    // preset load the stored cabinet stays.
    const auto* ampValue = grivoProcessor.parameters.getRawParameterValue ("amp");
    const int a = ampValue != nullptr ? (int) ampValue->load() : 0;
    if (a != shownAmp)
    {
        const int loads = grivoProcessor.stateLoadCount.load();
        if (shownAmp < 0 || loads != lastStateLoadCount)
        {
            lastStateLoadCount = loads;
            rebuildAmp();
        }
        else
        {
            rebuildAmp();
            auto* cab = grivoProcessor.parameters.getParameter ("cab");
            const auto* cabValue = grivoProcessor.parameters.getRawParameterValue ("cab");
            if (cab != nullptr && cabValue != nullptr && (int) cabValue->load() != 11
                && shownAmp >= 0 && shownAmp < (int) grivoProcessor.ampInfos.size())
            {
                const auto preferred = (float) grivoProcessor.ampInfos[(size_t) shownAmp].preferredCabinet;
                cab->beginChangeGesture();
                cab->setValueNotifyingHost (cab->convertTo0to1 (preferred));
                cab->endChangeGesture();
            }
        }
    }

    // 3. The capture's name on its panel.
    const bool capturePanel = ampPanel != nullptr && ampPanel->loadModelButton != nullptr;
    if (capturePanel && grivoProcessor.namDisplayName != ampPanel->modelName)
    {
        ampPanel->modelName = grivoProcessor.namDisplayName;
        ampPanel->repaint();
    }

    // 4.
    lastStateLoadCount = grivoProcessor.stateLoadCount.load();

    // 5. The watchdog's pause.
    if (capturePanel && grivoProcessor.namSuspended.load() != ampPanel->modelPaused)
    {
        ampPanel->modelPaused = grivoProcessor.namSuspended.load();
        ampPanel->repaint();
    }

    // 6. Meter levels.
    inPeakShown = grivoProcessor.inputPeak.load();
    outPeakShown = grivoProcessor.outputPeak.load();

    // 7. Clip latches: a lamp stays lit 2000 ms after the last clip seen.
    const auto now = millisecondClock();
    if (grivoProcessor.inputClipped.exchange (false))
        inClipUntil = now + 2000;
    if (grivoProcessor.outputClipped.exchange (false))
        outClipUntil = now + 2000;

    // 8. Preset list in step with the folder and the state.
    if (! presetBox.isPopupActive())
    {
        const auto current = grivoProcessor.getCurrentPresetName();
        const auto shown = presetBox.getSelectedId() > 0 ? presetBox.getText() : juce::String();
        const auto& names = presetNameCache.names (PresetActions::presetsFolder(), now);
        if (shown != current || names.contains (current) != deleteButton.isEnabled())
            showPresetNames (names);
    }

    // 9.
    repaintDesignArea (meterArea);

    // 10. Tuner analysis every second tick while the page shows.
    if (tunerView->isVisible())
    {
        if ((tunerTicks++ & 1) != 0)
        {
            tunerView->analyse();
            tunerView->repaint();
        }
    }

    // 11.
    if (cabView->isVisible())
        cabView->update();

    // 12.
    repaintDesignArea (irNameArea);

    // 13. Gate lamp: opening from off and closing at once, rising smoothed.
    const auto gate = grivoProcessor.gateGain.load();
    if (gate < 0.0f)
        gateShown = -1.0f;
    else if (gateShown < 0.0f || gate < gateShown)
        gateShown = gate;
    else
        gateShown += (gate - gateShown) * 0.25f;
    repaintDesignArea (gateLampArea.expanded (8));

    // 14.
    updateAutoGainButton();

    // 15. A host rate the chain does not play at, or a preparation that ran
    // out of memory: the window says why it is silent until a preparation
    // that plays.
    if (grivoProcessor.sampleRateRefused.load())
    {
        const double rate = grivoProcessor.refusedSampleRate.load();
        const bool wasShown = rateNotice.isVisible();
        rateNotice.show (std::isfinite (rate)
                             ? grivo::trf ("GRIVO is silent: the host runs at %1 Hz, and GRIVO plays at 8 to 384 kHz.",
                                           juce::String (rate, std::abs (rate - std::round (rate)) < 1.0e-6 ? 0 : 2), {})
                             : grivo::tr ("GRIVO is silent: the host gave no valid sample rate, and GRIVO plays at 8 to 384 kHz."));
        if (! wasShown)
            rateNotice.toFront (false);
    }
    else if (grivoProcessor.preparationFailed.load())
    {
        const bool wasShown = rateNotice.isVisible();
        rateNotice.show (grivo::tr ("GRIVO is silent: there was not enough memory to prepare it. The host's next preparation tries again."));
        if (! wasShown)
            rateNotice.toFront (false);
    }
    else if (rateNotice.isVisible())
    {
        rateNotice.show ({});
    }

    // A file the session names that did not load: which, and why.
    {
        using Trouble = GrivoProcessor::FileTrouble;
        const auto line = [] (const GrivoProcessor::FileNotice& notice, bool capture) -> juce::String
        {
            switch (notice.trouble)
            {
                case Trouble::none:
                    return {};
                case Trouble::noMemory:
                    return grivo::trf (capture ? "The capture \"%1\" was not loaded: there was not enough memory. It stays in the session, and GRIVO tries again at the host's next preparation."
                                               : "The impulse response \"%1\" was not loaded: there was not enough memory. It stays in the session, and GRIVO tries again at the host's next preparation.",
                                       notice.name, {});
                case Trouble::notNow:
                    return grivo::trf (capture ? "The capture \"%1\" was not loaded for now (%2). It stays in the session, and GRIVO tries again at the host's next preparation."
                                               : "The impulse response \"%1\" was not loaded for now (%2). It stays in the session, and GRIVO tries again at the host's next preparation.",
                                       notice.name, notice.detail);
                case Trouble::refused:
                    return grivo::trf (capture ? "The capture \"%1\" was not loaded: %2." : "The impulse response \"%1\" was not loaded: %2.",
                                       notice.name, notice.detail);
            }
            return {};
        };
        juce::StringArray lines;
        for (const auto& text : { line (grivoProcessor.captureNotice(), true), line (grivoProcessor.responseNotice(), false) })
            if (text.isNotEmpty())
                lines.add (text);
        const bool wasShown = fileNotice.isVisible();
        fileNotice.show (lines.joinIntoString ("\n"));
        if (fileNotice.isVisible() && ! wasShown)
            fileNotice.toFront (false);
    }

    // The AMP page button's bypass tag.
    const auto* bypass = grivoProcessor.parameters.getRawParameterValue ("bypass");
    const bool bypassed = bypass != nullptr && bypass->load() >= 0.5f;
    if (bypassed != bypassShown)
    {
        bypassShown = bypassed;
        repaintDesignArea (bypassTagArea().expanded (1, 2));
    }

    // 16. Dual Mono needs a stereo input.
    const bool stereo = grivoProcessor.getTotalNumInputChannels() > 1;
    if (dualMonoToggle.isEnabled() != stereo || dualMonoToggle.getTooltip().isEmpty())
    {
        dualMonoToggle.setEnabled (stereo);
        if (stereo)
        {
            dualMonoToggle.setAlpha (1.0f);
            dualMonoToggle.setTooltip (grivo::tr ("Dual Mono: left and right each go through their own pedals, amp "
                                                  "and cabinet with the same settings (e.g. two double-tracked "
                                                  "takes). Uses about twice the CPU."));
        }
        else
        {
            dualMonoToggle.setAlpha (0.45f);
            dualMonoToggle.setTooltip (grivo::tr ("Dual Mono needs a stereo input. Use GRIVO on a stereo track "
                                                  "(in a DAW)."));
        }
    }
}
