// Auto Gain with nothing to measure: in the standalone application with no
// audio device playing, the button says so instead of measuring for ever,
// and measures once a device plays; in a host it always measures.
#include "support/EditorFixture.h"
#include "support/ScopedLanguage.h"

namespace auto_gain_actions_test
{
TEST_F (EditorTest, AutoGainSaysItHasNothingToMeasureWhileNoDevicePlays)
{
    for (const auto mode : { grivo::lang::english, grivo::lang::japanese })
    {
        SCOPED_TRACE (mode);
        ScopedLanguage language (mode);
        auto& window = open();
        auto& p = *processor;
        p.autoGainMode = 0;
        bool plays = false;
        window.autoGainActions.audioRuns = [&plays] { return plays; };

        window.autoGainClicked();
        EXPECT_EQ (p.autoGainMode.load(), 1) << "it waits to measure";
        EXPECT_EQ (window.autoGainButton.getButtonText(), grivo::tr ("NO AUDIO"));
        EXPECT_TRUE (window.autoGainButton.getTooltip().contains (grivo::tr ("Auto Gain has nothing to measure: no audio device is playing. It measures once one plays (Options, Audio/MIDI Settings...). Click to cancel.")));

        plays = true;
        window.updateAutoGainButton();
        EXPECT_EQ (window.autoGainButton.getButtonText(), grivo::tr ("MEASURING")) << "a device plays: it measures";
        plays = false;
        window.updateAutoGainButton();
        EXPECT_EQ (window.autoGainButton.getButtonText(), grivo::tr ("NO AUDIO")) << "the device stopped";

        window.autoGainClicked();
        EXPECT_EQ (p.autoGainMode.load(), 0) << "a click cancels as it does a measurement";
        EXPECT_EQ (window.autoGainButton.getButtonText(), "AUTO ON");

        // A host always plays: no word of a device.
        window.autoGainActions.audioRuns = nullptr;
        window.autoGainClicked();
        EXPECT_EQ (window.autoGainButton.getButtonText(), grivo::tr ("MEASURING"));
        editor.reset();
    }
}
} // namespace auto_gain_actions_test
