// Test entry point: every test runs with HOME pointed at a fresh temporary
// folder, so nothing reads or writes the real user's data folder, and with
// the update check off, so no window a test opens asks the network (the
// update check's own tests turn it on again against a server of their own).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#if GRIVO_TESTS_WITH_JUCE
 #include <juce_events/juce_events.h>
#endif

int main (int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "grivo-test-home-XXXXXX").string();
    const char* home = mkdtemp (pattern.data());
    if (home == nullptr)
        return 2;
    setenv ("HOME", home, 1);
    unsetenv ("XDG_CONFIG_HOME");
    setenv ("GRIVO_NO_UPDATE_CHECK", "1", 1);

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
#if GRIVO_TESTS_WITH_JUCE
        juce::ScopedJuceInitialiser_GUI juce;
#endif
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
