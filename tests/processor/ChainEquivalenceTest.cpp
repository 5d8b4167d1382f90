// The chain renders each stored case again and must come within -80 dBFS of
// the stored render, sample by sample: the renders were made before the
// chain's stages were made faster, so a speed-up that changes the sound
// (a coarser gain update, an approximation too rough, a pedal run out of
// order) shows here as the bound it reaches.
#include "tests/support/ChainReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <iostream>

namespace
{
constexpr double boundDb = -80.0;

juce::File referenceFolder() { return juce::File (GRIVO_CHAIN_REFERENCE_DIR); }

bool readStored (const juce::File& file, juce::AudioBuffer<float>& out)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return false;
    out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&out, 0, out.getNumSamples(), 0, true, true);
}

class ChainEquivalence : public ::testing::TestWithParam<chainref::Case>
{
};

TEST_P (ChainEquivalence, StaysWithinBoundOfStoredRender)
{
    const auto& c = GetParam();
    juce::AudioBuffer<float> stored;
    ASSERT_TRUE (readStored (chainref::storedFile (referenceFolder(), c), stored)) << "no stored render of " << c.name;
    ASSERT_EQ (stored.getNumSamples(), chainref::numFrames);

    const auto rendered = chainref::render (c);
    float largest = 0.0f;
    for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
    {
        // One stored channel stands for both when they came out the same.
        const float* want = stored.getReadPointer (juce::jmin (ch, stored.getNumChannels() - 1));
        const float* got = rendered.getReadPointer (ch);
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (got[i] - want[i]));
    }
    const double differenceDb = largest > 0.0f ? 20.0 * std::log10 ((double) largest) : -200.0;
    std::cout << std::fixed << std::setprecision (1) << c.name << ": peak difference " << differenceDb
              << " dBFS (bound " << boundDb << ", output peak " << chainref::peakDb (rendered) << " dBFS)"
              << std::endl;
    RecordProperty ("peak_difference_dbfs", juce::String (differenceDb, 1).toStdString());
    EXPECT_LT (differenceDb, boundDb) << c.name;
}

std::string caseName (const ::testing::TestParamInfo<chainref::Case>& info)
{
    std::string name;
    for (char ch : info.param.name)
        name += std::isalnum ((unsigned char) ch) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P (Cases, ChainEquivalence, ::testing::ValuesIn (chainref::cases()), caseName);
} // namespace
