#pragma once

// A processor with its editor in a clean data folder, for the window's tests
// (headless ones in tests/ui, display ones in tests/display).

#include <gtest/gtest.h>

#include "processor/GrivoProcessor.h"
#include "ui/editor/GrivoEditor.h"

#include <cstdlib>
#include <memory>

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window's tests never ask the network for releases.
        setenv ("GRIVO_NO_UPDATE_CHECK", "1", 1);
        dataFolder().deleteRecursively();
        dataFolder().createDirectory();
        processor = std::make_unique<GrivoProcessor>();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    static juce::File dataFolder() { return GrivoProcessor::getDataFolder(); }
    static juce::File presetsFolder() { return dataFolder().getChildFile ("Presets"); }

    GrivoEditor& open()
    {
        // The old window closes before the new one opens, as a host does.
        editor.reset();
        editor.reset (static_cast<GrivoEditor*> (processor->createEditor()));
        clock = 100000;
        editor->millisecondClock = [this] { return clock; };
        return *editor;
    }

    // A stored preset file holding the current tree under that name.
    void storePreset (const juce::String& name)
    {
        presetsFolder().createDirectory();
        auto state = processor->parameters.copyState();
        state.setProperty ("presetName", name, nullptr);
        ASSERT_TRUE (state.createXml()->writeTo (presetsFolder().getChildFile (name + ".grivopreset")));
    }

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor->parameters.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);
        return *p;
    }

    float raw (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    void setRaw (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // The editor drawn as the screen would show it, one pixel per design
    // unit times the window's scale.
    juce::Image snapshot() const
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    // The pixel at a point given in design units.
    juce::Colour pixelAt (const juce::Image& image, float x, float y) const
    {
        const auto s = (float) editor->getWidth() / (float) GrivoEditor::designWidth;
        return image.getPixelAt ((int) (x * s), (int) (y * s));
    }

    std::unique_ptr<GrivoProcessor> processor;
    std::unique_ptr<GrivoEditor> editor;
    juce::uint32 clock = 100000;
};
