// Test entry point: every test runs with HOME pointed at a fresh temporary
// folder, so nothing reads or writes the real user's data folder, and with
// the update check off, so no window a test opens asks the network (the
// update check's own tests turn it on again against a server of their own).
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#if GRIVO_TESTS_WITH_JUCE
 #include <juce_events/juce_events.h>
#endif

int main (int argc, char** argv)
{
    const testsupport::TemporaryHome home ("grivo-test-home");
    if (! home.made())
        return 2;

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
#if GRIVO_TESTS_WITH_JUCE
        juce::ScopedJuceInitialiser_GUI juce;
#endif
        result = RUN_ALL_TESTS();
    }
    return result;
}
