#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace amp
{

// The engine that plays a built-in cabinet's response, with no added latency.
// The chain and the cabinet benchmark build it here, so that both measure the
// same partitioning.
std::unique_ptr<juce::dsp::Convolution> makeCabinetConvolution (juce::dsp::ConvolutionMessageQueue& loader);

// Hands `response`, made at `sampleRate`, to the engine's loader as it is:
// not trimmed, not normalised.
void loadCabinetResponse (juce::dsp::Convolution& engine, const std::vector<float>& response, double sampleRate);

} // namespace amp
