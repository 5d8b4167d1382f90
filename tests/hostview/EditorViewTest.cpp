// The plug-in's editor through a real host path: the framework's VST3 hosting
// opens the plug-in's view in a window on a (virtual) display while another
// thread keeps processing, checks the size it reports, resizes it within and
// beyond its limits and closes it again, ten times in a row.
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "tools/host/PluginHost.h"
// After the framework: Xlib's macros (KeyPress, None ...) clash with its names.
#include "support/VirtualDisplay.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
// A connection of the test's own: window ids are the server's, so the
// framework's windows can be read through it.
Display* testDisplay()
{
    static Display* display = XOpenDisplay (nullptr);
    return display;
}

// The sizes of the X windows nested at least two deep inside the host's
// window: the plug-in's own window lives there, inside the window the host
// hands to the view.
std::vector<juce::Rectangle<int>> nestedWindowSizes (::Window parent, int depth = 0)
{
    std::vector<juce::Rectangle<int>> sizes;
    auto* display = testDisplay();
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, parent, &root, &up, &children, &count) == 0)
        return sizes;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (depth >= 1 && XGetWindowAttributes (display, children[i], &attributes) != 0)
            sizes.emplace_back (attributes.width, attributes.height);
        const auto deeper = nestedWindowSizes (children[i], depth + 1);
        sizes.insert (sizes.end(), deeper.begin(), deeper.end());
    }
    if (children != nullptr)
        XFree (children);
    return sizes;
}

bool pluginWindowHasSize (juce::Component& view, int width, int height)
{
    XSync (testDisplay(), False);
    const auto sizes = nestedWindowSizes ((::Window) view.getPeer()->getNativeHandle());
    return std::find (sizes.begin(), sizes.end(), juce::Rectangle<int> (width, height)) != sizes.end();
}

// Sets the host window's size and lets the view answer.
juce::Rectangle<int> resizeTo (juce::Component& view, int width, int height)
{
    view.setSize (width, height);
    testsupport::pump (100);
    return view.getLocalBounds();
}

// A size the plug-in holds a too large or too small request to: inside its
// limits (660 x 324 to 2200 x 1080) at the design's aspect ratio, give or
// take the pixel the framework's rounding leaves.
::testing::AssertionResult heldToLimits (juce::Rectangle<int> size)
{
    const auto w = size.getWidth(), h = size.getHeight();
    if (w < 660 || w > 2200 || h < 324 || h > 1080 || std::abs (w * 540 - h * 1100) > 1100)
        return ::testing::AssertionFailure() << w << " x " << h << " is outside the limits or the aspect ratio";
    return ::testing::AssertionSuccess();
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
        const auto blocksBefore = blocks.load();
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
        EXPECT_TRUE (pluginWindowHasSize (*view, 1100, 540));

        // Within the limits the view takes the size; beyond them the plug-in
        // holds it to its limits and its aspect ratio.
        EXPECT_EQ (resizeTo (*view, 1650, 810), juce::Rectangle<int> (1650, 810));
        EXPECT_TRUE (pluginWindowHasSize (*view, 1650, 810));
        const auto large = resizeTo (*view, 3000, 1473);
        EXPECT_TRUE (heldToLimits (large));
        EXPECT_EQ (large.getHeight(), 1080);
        const auto small = resizeTo (*view, 500, 245);
        EXPECT_TRUE (heldToLimits (small));
        EXPECT_EQ (small.getHeight(), 324);
        // Closed at the design size, so that the next round opens at it too.
        EXPECT_EQ (resizeTo (*view, 1100, 540), juce::Rectangle<int> (1100, 540));

        // The framework's host side answers the plug-in window's resize
        // notices with an async call that holds a raw pointer to the view's
        // embedding: deliver them all while the view still exists.
        testsupport::pump (50);
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        view->removeFromDesktop();
        view.reset();
        testsupport::pump (50);
        EXPECT_GT (blocks.load(), blocksBefore) << "no audio was processed while the editor was open";
    }

    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
}
