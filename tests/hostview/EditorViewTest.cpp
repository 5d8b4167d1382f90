// The plug-in's editor through a real host path: the framework's VST3 hosting
// opens the plug-in's view in a window on a (virtual) display while another
// thread keeps processing, checks the size it reports, resizes it within and
// beyond its limits and closes it again, ten times in a row.
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/VirtualDisplay.h"
#include "tools/host/PluginHost.h"

#include <atomic>
#include <thread>

namespace
{
// Sets the host window's size and lets the view answer.
juce::Rectangle<int> resizeTo (juce::Component& view, int width, int height)
{
    view.setSize (width, height);
    testsupport::pump (100);
    return view.getLocalBounds();
}
} // namespace

TEST (EditorView, OpensResizesAndClosesTenTimesWhileProcessing)
{
    juce::String error;
    auto loaded = grivo::host::LoadedPlugin::load (juce::File (GRIVO_VST3_BUNDLE), 48000.0, 256, error);
    ASSERT_NE (loaded, nullptr) << error;
    loaded->prepare();

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
    {
        auto signal = grivo::host::synthesiseGuitar (48000.0, 1.0, 2);
        juce::AudioBuffer<float> block (2, 256);
        int position = 0;
        while (running.load())
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, signal, channel, position, 256);
            position = (position + 256) % (signal.getNumSamples() - 256);
            loaded->process (block);
            if (! grivo::host::allFinite (block))
                finite = false;
            ++blocks;
        }
    });

    auto& plugin = loaded->plugin();
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> view (plugin.createEditorIfNeeded());
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->getWidth(), 1100);
        EXPECT_EQ (view->getHeight(), 540);

        // Shown in a window of its own, as a host shows a plug-in.
        view->setTopLeftPosition (40, 40);
        view->addToDesktop (juce::ComponentPeer::windowIsResizable);
        view->setVisible (true);
        testsupport::pump (200);
        ASSERT_NE (view->getPeer(), nullptr);
        EXPECT_EQ (view->getLocalBounds(), juce::Rectangle<int> (1100, 540));

        // Within the limits the view takes the size; beyond them the plug-in
        // holds it to its limits and its aspect ratio.
        EXPECT_EQ (resizeTo (*view, 1650, 810), juce::Rectangle<int> (1650, 810));
        EXPECT_EQ (resizeTo (*view, 3000, 1473), juce::Rectangle<int> (2200, 1080));
        EXPECT_EQ (resizeTo (*view, 500, 245), juce::Rectangle<int> (660, 324));
        // Closed at the design size, so that the next round opens at it too.
        EXPECT_EQ (resizeTo (*view, 1100, 540), juce::Rectangle<int> (1100, 540));

        view->removeFromDesktop();
        view.reset();
        testsupport::pump (50);
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 10);
    EXPECT_TRUE (finite.load());
}
