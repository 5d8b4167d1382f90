#include "amp/cabinet/CabinetConvolution.h"

namespace amp
{

std::unique_ptr<juce::dsp::Convolution> makeCabinetConvolution (juce::dsp::ConvolutionMessageQueue& loader)
{
    // Uniform partitions of the host block: for responses of 20 to 40 ms a
    // head of shorter blocks costs more than it saves at every block size
    // (bench/chain/CabinetConvolutionBench).
    return std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::Latency { 0 }, loader);
}

void loadCabinetResponse (juce::dsp::Convolution& engine, const std::vector<float>& response, double sampleRate)
{
    juce::AudioBuffer<float> buffer (1, (int) response.size());
    if (! response.empty())
        buffer.copyFrom (0, 0, response.data(), (int) response.size());
    engine.loadImpulseResponse (std::move (buffer), sampleRate, juce::dsp::Convolution::Stereo::no,
                                juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
}

} // namespace amp
