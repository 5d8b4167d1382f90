// Every circuit amplifier at its defaults and at both ends of all its
// controls, with a speaker cabinet and with the line out: a full-scale input
// gives a finite, bounded output without a growing DC offset, and silence
// afterwards gives silence once the reverb and tremolo have died. Far beyond
// full scale the output stays finite.
#include "amp/models/Bass300Model.h"
#include "amp/models/Bass800Model.h"
#include "amp/models/Black65Model.h"
#include "amp/models/Block120Model.h"
#include "amp/models/Chime30Model.h"
#include "amp/models/Crystal120Model.h"
#include "amp/models/Dual100Model.h"
#include "amp/models/Hot100Model.h"
#include "amp/models/JubileeModel.h"
#include "amp/models/Lead2203Model.h"
#include "amp/models/RackDiModel.h"
#include "amp/models/Super59Model.h"
#include "amp/models/SuperBass70Model.h"
#include "amp/models/SuperBass80Model.h"
#include "CircuitModelTestUtil.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace circuit_amps_safety_test
{

using namespace circuit_test;

namespace
{
struct ModelCase
{
    const char* name;
    std::function<std::unique_ptr<amp::AmpModel>()> make;
    float bound;          // largest output magnitude the model may produce
    double tailSeconds;   // time for reverb tails to die away
};

template <typename M>
std::unique_ptr<amp::AmpModel> make() { return std::make_unique<M>(); }

const ModelCase models[] = {
    { "black65", make<amp::Black65Model>, 4.0f, 6.0 },
    { "chime30", make<amp::Chime30Model>, 4.0f, 0.5 },
    { "hot100", make<amp::Hot100Model>, 4.0f, 0.5 },
    { "dual100", make<amp::Dual100Model>, 4.0f, 0.5 },
    { "block120", make<amp::Block120Model>, 4.0f, 0.5 },
    { "bass800", make<amp::Bass800Model>, 2.1f, 0.5 },
    { "rackdi", make<amp::RackDiModel>, 64.0f, 0.5 },   // linear clean path: +12 dB of EQ and +20 dB of level at the top
    { "crystal120", make<amp::Crystal120Model>, 0.72f, 6.0 },
    { "lead2203", make<amp::Lead2203Model>, 4.0f, 0.5 },
    { "super59", make<amp::Super59Model>, 4.0f, 0.5 },
    { "superbass70", make<amp::SuperBass70Model>, 4.0f, 0.5 },
    { "jubilee", make<amp::JubileeModel>, 4.0f, 0.5 },
    { "superbass80", make<amp::SuperBass80Model>, 4.0f, 0.5 },
    { "bass300", make<amp::Bass300Model>, 4.0f, 0.5 },
};
} // namespace

TEST (CircuitAmpsSafety, FullScaleInputAtEveryControlExtreme)
{
    juce::ScopedNoDenormals noDenormals;
    const double rate = 96000.0;
    const int loudLength = (int) (1.0 * rate);

    // Full scale: a low string and a high overtone, clipped at 1. Both are
    // multiples of 40 Hz, so a 100 ms mean holds only the DC of the output.
    std::vector<float> loud ((size_t) loudLength);
    for (int i = 0; i < loudLength; ++i)
        loud[(size_t) i] = std::clamp ((float) (0.9 * std::sin (2.0 * M_PI * 80.0 * i / rate)
                                                + 0.4 * std::sin (2.0 * M_PI * 1320.0 * i / rate)), -1.0f, 1.0f);

    for (const auto& mc : models)
        for (int setting = 0; setting < 3; ++setting)   // defaults, all at minimum, all at maximum
            for (int cabinet : { 4, 12 })
            {
                auto in = loud;
                in.resize ((size_t) (loudLength + mc.tailSeconds * rate), 0.0f);

                auto m = mc.make();
                m->prepare (rate, 512);
                m->cabinet = cabinet;
                if (setting > 0)
                    setAll (*m, setting == 2);
                const auto out = processed (*m, in, 480);
                const std::string what = std::string (mc.name) + (setting == 0 ? " at defaults" : setting == 1 ? " at min" : " at max")
                                       + " cabinet " + std::to_string (cabinet);

                for (size_t i = 0; i < out.size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (out[i])) << what << " at " << i;
                    ASSERT_LE (std::abs (out[i]), mc.bound) << what << " at " << i;
                }

                // DC: asymmetric stages leave a static offset, but it stays a small
                // part of the level and does not grow between 0.5 s and 1 s.
                const size_t end = (size_t) loudLength, tenth = (size_t) (0.1 * rate);
                const double level = rms (out, end - tenth, end);
                const double late = std::abs (mean (out, end - tenth, end));
                const double early = std::abs (mean (out, end / 2 - tenth, end / 2));
                EXPECT_LT (late, 0.15 * level + 1e-4) << what;
                EXPECT_LT (late, early + 0.01 * level + 1e-4) << what;

                // Silence after the tails (the speaker stage's rest offset is far below this).
                EXPECT_LT (peak (out, out.size() - (size_t) (0.05 * rate)), 2.0e-4f) << what;
            }

    // Ten times full scale, as a misconfigured host could send.
    for (const auto& mc : models)
    {
        auto m = mc.make();
        m->prepare (rate, 512);
        std::vector<float> x ((size_t) 4096);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 10.0f * (float) (std::sin (0.031 * (double) i) + 0.3 * std::sin (0.27 * (double) i + 1.0));
        runBlocks (*m, x, 512);
        for (float v : x)
            ASSERT_TRUE (std::isfinite (v)) << mc.name << " at ten times full scale";
    }
}
} // namespace circuit_amps_safety_test
