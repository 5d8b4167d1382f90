/*
 * Turns clicks on one button into changes of the processor's auto-gain mode, and that mode back
 * into the button's caption. The mode is 0 for off, 1 while measuring and 2 with an offset
 * applied; it lives in the processor's atomics, so nothing here waits for a measurement to end.
 * updateButton() has to be called again for the progress to move or "NO SIGNAL" to go, as no timer
 * is started here.
 */
#include "ui/editor/AutoGainActions.h"

#include "processor/GrivoProcessor.h"
#include "text/Localisation.h"
#include "ui/look/AmpLookAndFeel.h"

using grivo::tr;

AutoGainActions::AutoGainActions (GrivoProcessor& grivoProcessor, juce::TextButton& autoGainButton,
                                  const std::function<juce::uint32()>& millisecondClock)
    : processor (grivoProcessor), button (autoGainButton), clock (millisecondClock)
{
}

void AutoGainActions::startMeasurement()
{
    // Cancelling returns to the mode saved here: after a start from 2, it brings back 2. While
    // already measuring it is left alone, or a cancel would go back to 1.
    if (processor.autoGainMode.load() != 1)
        processor.autoGainPendingMode.store (processor.autoGainMode.load());
    processor.autoGainFailed.exchange (false);
    processor.autoGainProgress.exchange (0.0f);
    processor.autoGainRestart.exchange (true);
    // Set last, so that whoever sees mode 1 finds the old failure and progress cleared and the
    // restart asked for.
    processor.autoGainMode.exchange (1);
}

juce::PopupMenu AutoGainActions::buildMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, tr ("Learn again (play for a few seconds)"));
    menu.addItem (2, tr ("Turn Auto Gain off"));
    return menu;
}

void AutoGainActions::clicked()
{
    switch (processor.autoGainMode.load())
    {
        case 1:
        {
            int measuring = 1;
            // Changes the mode only if it is still 1: had the measurement ended with 2 since the
            // switch read it, that 2 stays.
            processor.autoGainMode.compare_exchange_strong (measuring, processor.autoGainPendingMode.load());
            processor.autoGainProgress.store (0.0f);
            updateButton();
            break;
        }
        case 0:
            startMeasurement();
            updateButton();
            break;
        case 2:
            showWindowMenu (buildMenu(), button,
                            [self = juce::WeakReference<AutoGainActions> (this)] (int result)
                            {
                                if (self != nullptr)
                                    self->menuResult (result);
                            });
            break;
        default:
            break;
    }
}

void AutoGainActions::menuResult (int result)
{
    if (result == 1)
    {
        startMeasurement();
    }
    else if (result == 2)
    {
        processor.autoGainMode.store (0);
        processor.autoGainProgress.store (0.0f);
        GrivoProcessor::saveAutoGainDefault (false, processor.autoGainOffsetDb.load());
    }
    updateButton();
}

void AutoGainActions::updateButton()
{
    const auto now = clock();
    // Reading the flag also clears it, so one failure gives one spell of three seconds: seen at
    // 10000 ms, it lasts until 13000.
    if (processor.autoGainFailed.exchange (false))
        noSignalUntil = now + 3000;

    const int mode = processor.autoGainMode.load();
    juce::String caption, tip;
    if (mode == 1 && audioRuns && ! audioRuns())
    {
        // It waits for sound, and goes on once a device plays.
        caption = tr ("NO AUDIO");
        tip = tr ("Auto Gain has nothing to measure: no audio device is playing. It measures once one plays "
                  "(Options, Audio/MIDI Settings...). Click to cancel.");
    }
    else if (mode == 1)
    {
        // Progress of 0.426 shows as 43%; 0.004 rounds to 0 and shows no number.
        const int percent = juce::roundToInt (processor.autoGainProgress.load() * 100.0f);
        caption = tr ("MEASURING");
        if (percent > 0)
            caption << " " << percent << "%";
        tip = tr ("Auto Gain is listening: play as you normally do, including your loudest parts, for a few seconds. "
                  "Click to cancel.");
    }
    else if (now < noSignalUntil)
    {
        // Tested before mode 2, so a failed attempt to learn again shows even with an offset
        // applied.
        caption = tr ("NO SIGNAL");
        tip = tr ("Auto Gain heard too little playing. Check the input and try again.");
    }
    else if (mode == 2)
    {
        auto offset = processor.autoGainOffsetDb.load();
        if (offset == 0.0f)
            offset = 0.0f; // -0.0 reads as +0.0
        caption = (offset >= 0.0f ? "+" : "") + juce::String (offset, 1) + " dB";
        tip = tr ("Auto Gain is on: this gain is added to the Input knob so your guitar hits the amps at the level "
                  "they are set up for. Click to learn again or turn it off.");
    }
    else
    {
        caption = "AUTO ON";
        tip = tr ("Auto Gain: click, then play for a few seconds. GRIVO sets the input level for your guitar and "
                  "interface.");
    }

    if (caption != button.getButtonText())
    {
        button.setButtonText (caption);
        button.repaint();
    }
    button.setTooltip (tip);
    // Without a notification, so that showing the state does not tell the button's listeners of a
    // change.
    button.setToggleState (mode == 2, juce::dontSendNotification);
}
