#pragma once

// Loads the freshly built bundle through the VST3 hosting code of grivo-host,
// so these tests see the plug-in exactly as a host does.
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace grivo::hosttest
{

inline juce::File builtBundle() { return juce::File (GRIVO_VST3_BUNDLE); }

inline std::unique_ptr<grivo::host::LoadedPlugin> loadBuiltPlugin (double rate = 48000.0, int block = 256)
{
    juce::String error;
    auto loaded = grivo::host::LoadedPlugin::load (builtBundle(), rate, block, error);
    EXPECT_NE (loaded, nullptr) << error;
    return loaded;
}

} // namespace grivo::hosttest
