// The solid-state amplifiers while they play: a knob turned mid-stream, with
// no reset, reaches the sound within the glide's time, as it would on an
// amplifier that had been set that way all along.
#include "amp/models/Bass800Model.h"
#include "amp/models/Crystal120Model.h"
#include "amp/models/RackDiModel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace solid_state_knobs_test
{

namespace
{
constexpr double rate = 48000.0;
// The knob turns after one second: the vibrato rates of the speed case run
// whole cycles by then, so a model set that way all along is at the same
// phase of its oscillator.
constexpr int turnAt = (int) rate;
// Five time constants of the 20 ms glides, then 100 ms of comparison.
constexpr int settled = turnAt + (int) (0.1 * rate);
constexpr int length = settled + (int) (0.1 * rate);

std::vector<float> input()
{
    std::vector<float> x ((size_t) length);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        x[i] = (float) (0.2 * std::sin (2.0 * M_PI * 110.0 * t) + 0.1 * std::sin (2.0 * M_PI * 1000.0 * t)
                        + 0.05 * std::sin (2.0 * M_PI * 3500.0 * t));
    }
    return x;
}

int indexOf (const amp::AmpModel& m, const std::string& id)
{
    const auto params = m.params();
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].id == id)
            return (int) i;
    ADD_FAILURE() << "no knob " << id;
    return 0;
}

// Both sides of a stereo model one after the other, else the mono output.
std::vector<float> play (amp::AmpModel& m, const std::vector<float>& in, int from, int to)
{
    std::vector<float> left (in.begin() + from, in.begin() + to);
    std::vector<float> right (left.size());
    for (size_t off = 0; off < left.size(); off += 480)
    {
        const int n = (int) std::min<size_t> (480, left.size() - off);
        if (m.isStereo())
            m.processStereo (left.data() + off, right.data() + off, n);
        else
            m.process (left.data() + off, n);
    }
    if (m.isStereo())
        left.insert (left.end(), right.begin(), right.end());
    return left;
}

double rmsDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < a.size(); ++i)
        sum += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
    return std::sqrt (sum / (double) (a.size() - from));
}

using Settings = std::vector<std::pair<const char*, float>>;

struct Turn
{
    const char* model;
    std::function<std::unique_ptr<amp::AmpModel>()> make;
    const char* knob;
    float from, to;
    Settings around; // the other knobs, so that this one is heard
};

template <typename Model>
std::function<std::unique_ptr<amp::AmpModel>()> maker()
{
    return [] { return std::make_unique<Model>(); };
}

// Prepared, set and reset at `value`, then played from the start.
std::unique_ptr<amp::AmpModel> atRest (const Turn& t, float value)
{
    auto m = t.make();
    m->prepare (rate, 512);
    for (const auto& [id, v] : t.around)
        m->setParam (indexOf (*m, id), v);
    m->setParam (indexOf (*m, t.knob), value);
    m->reset();
    return m;
}
} // namespace

TEST (SolidStateKnobs, AKnobTurnedWhilePlayingReachesTheSoundWithinTheGlide)
{
    juce::ScopedNoDenormals noDenormals;
    const auto crystal = maker<amp::Crystal120Model>();
    const auto bass = maker<amp::Bass800Model>();
    const auto rack = maker<amp::RackDiModel>();
    // The reverb's tank keeps what came in before the turn for seconds:
    // silent, but for its own knob, whose level sits after the tank.
    const Settings dry { { "reverb", 0.0f } };
    const Settings vibrato { { "reverb", 0.0f }, { "effect", 2.0f } };
    const Turn turns[] = {
        { "Crystal 120", crystal, "volume", 2.0f, 8.0f, dry },
        { "Crystal 120", crystal, "treble", 1.0f, 9.0f, dry },
        { "Crystal 120", crystal, "middle", 1.0f, 9.0f, dry },
        { "Crystal 120", crystal, "bass", 1.0f, 9.0f, dry },
        { "Crystal 120", crystal, "distortion", 0.0f, 8.0f, dry },
        { "Crystal 120", crystal, "reverb", 0.0f, 8.0f, {} },
        // 2 Hz to 5 Hz: both have run whole cycles at the turn.
        { "Crystal 120", crystal, "speed", 2.0f, 6.0f, vibrato },
        { "Crystal 120", crystal, "depth", 1.0f, 9.0f, vibrato },
        { "Crystal 120", crystal, "effect", 0.0f, 1.0f, dry },
        { "Crystal 120", crystal, "bright", 0.0f, 1.0f, dry },
        { "Bass 800", bass, "volume", 2.0f, 8.0f, {} },
        { "Bass 800", bass, "locut", 0.0f, 1.0f, {} },
        { "Bass 800", bass, "contour", 0.0f, 1.0f, {} },
        { "Bass 800", bass, "hiboost", 0.0f, 1.0f, {} },
        { "Bass 800", bass, "treble", 1.0f, 9.0f, {} },
        { "Bass 800", bass, "himid", 1.0f, 9.0f, {} },
        { "Bass 800", bass, "lomid", 1.0f, 9.0f, {} },
        { "Bass 800", bass, "bass", 1.0f, 9.0f, {} },
        { "Bass 800", bass, "boost", 1.0f, 9.0f, {} },
        { "Bass 800", bass, "master", 2.0f, 8.0f, {} },
        { "Rack DI", rack, "drive", 1.0f, 9.0f, {} },
        { "Rack DI", rack, "presence", 1.0f, 9.0f, {} },
        { "Rack DI", rack, "blend", 1.0f, 9.0f, {} },
        { "Rack DI", rack, "bass", 1.0f, 9.0f, {} },
        { "Rack DI", rack, "mid", 1.0f, 9.0f, {} },
        { "Rack DI", rack, "treble", 1.0f, 9.0f, {} },
        { "Rack DI", rack, "level", 1.0f, 9.0f, {} },
    };
    const auto x = input();
    for (const auto& t : turns)
    {
        SCOPED_TRACE (std::string (t.model) + " " + t.knob);
        // Turned while playing, and never turned.
        auto turned = atRest (t, t.from);
        play (*turned, x, 0, turnAt);
        turned->setParam (indexOf (*turned, t.knob), t.to);
        const auto after = play (*turned, x, turnAt, length);

        auto untouched = atRest (t, t.from);
        play (*untouched, x, 0, turnAt);
        const auto kept = play (*untouched, x, turnAt, length);

        auto allAlong = atRest (t, t.to);
        play (*allAlong, x, 0, turnAt);
        const auto wanted = play (*allAlong, x, turnAt, length);

        // Only the samples from five time constants on count, on every side.
        const auto side = (size_t) (length - turnAt);
        const auto from = (size_t) (settled - turnAt);
        double moved = 0.0, apart = 0.0;
        for (size_t s = 0; s < after.size() / side; ++s)
        {
            const auto slice = [&] (const std::vector<float>& v) {
                return std::vector<float> (v.begin() + (long) (s * side), v.begin() + (long) ((s + 1) * side));
            };
            moved = std::max (moved, rmsDifference (slice (after), slice (wanted), from));
            apart = std::max (apart, rmsDifference (slice (kept), slice (wanted), from));
        }
        ASSERT_GT (apart, 1e-3) << "the knob is not heard in this setting";
        EXPECT_LT (moved, 0.1 * apart) << "the turned knob is " << moved / apart << " of the way from where it should be";
    }
}

} // namespace solid_state_knobs_test
