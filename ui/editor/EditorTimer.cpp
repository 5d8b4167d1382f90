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
#include <cstring>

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
    // that plays. Worded only when what it says changes.
    {
        const bool refused = grivoProcessor.sampleRateRefused.load();
        const double rate = refused ? grivoProcessor.refusedSampleRate.load() : 0.0;
        const int silence = refused ? 1 : grivoProcessor.preparationFailed.load() ? 2 : 0;
        // Compared by their bits, so that a NaN rate is the same NaN.
        if (silence != rateNoticeShown.silence || std::memcmp (&rate, &rateNoticeShown.rate, sizeof rate) != 0)
        {
            rateNoticeShown = { silence, rate };
            const bool wasShown = rateNotice.isVisible();
            if (silence == 1)
                rateNotice.show (std::isfinite (rate)
                                     ? grivo::trf ("GRIVO is silent: the host runs at %1 Hz, and GRIVO plays at 8 to 384 kHz.",
                                                   juce::String (rate, std::abs (rate - std::round (rate)) < 1.0e-6 ? 0 : 2), {})
                                     : grivo::tr ("GRIVO is silent: the host gave no valid sample rate, and GRIVO plays at 8 to 384 kHz."));
            else if (silence == 2)
                rateNotice.show (grivo::tr (standalone() ? "GRIVO is silent: there was not enough memory to prepare it. It tries again when the audio device starts again."
                                                         : "GRIVO is silent: there was not enough memory to prepare it. The host's next preparation tries again."));
            else
                rateNotice.show ({});
            if (rateNotice.isVisible() && ! wasShown)
                rateNotice.toFront (false);
        }
    }

    // A file the session names that did not load: which, and why, worded
    // when a notice changes; the response's only while it is in use.
    {
        const auto* cabValue = grivoProcessor.parameters.getRawParameterValue ("cab");
        const bool responseInUse = cabValue == nullptr || (int) cabValue->load() == customResponseCabinet;
        if (fileNoticeLines.update (grivoProcessor.captureNotice(), grivoProcessor.responseNotice(), responseInUse))
            showFileNotice();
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
