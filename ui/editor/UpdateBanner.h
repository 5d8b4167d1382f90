#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Floats over the page when a newer release is known: the offered tag with
// the running version, and Download, Later and Skip this version. Each
// button hides the banner; Download first opens the release page (a build
// setting, never an address from the release answer).
class UpdateBanner : public juce::Component
{
public:
    UpdateBanner();
    ~UpdateBanner() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void downloadClicked();
    void laterClicked();
    void skipClicked();

    std::function<void()> onSkip;
    juce::String version;
    juce::TextButton downloadButton, laterButton, skipButton;

    // Seam: where Download sends the page (the default browser unless a
    // test or the editor puts its own opener here).
    std::function<void (const juce::URL&)> openUrl = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    // The running version the text names.
    static constexpr const char* runningVersion = "1.9.0";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateBanner)
};
