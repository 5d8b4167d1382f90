// Behaviour of the six valve amplifiers built on the shared valve stages.
#include "amp/models/Bass300Model.h"
#include "amp/models/JubileeModel.h"
#include "amp/models/Lead2203Model.h"
#include "amp/models/Super59Model.h"
#include "amp/models/SuperBass70Model.h"
#include "amp/models/SuperBass80Model.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace valve_models_test
{

namespace
{
    // At this rate a millisecond is 96 samples, so the lengths below read as times: 4800 samples
    // are 50 ms, 19200 are 0.2 s and 96000 are one second.
    constexpr double rate = 96000.0;

    // The phase starts at zero on every call and depends on the arguments alone, so two calls with
    // the same arguments give identical samples. The repeatability test relies on that when it
    // compares outputs exactly.
    std::vector<float> sine (int n, float amplitude, double hz)
    {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * hz * i / rate);
        return x;
    }

    // Processes x in place, so the input is gone afterwards. The last block is cut to what
    // remains: 2000 samples in blocks of 256 make seven full calls and one of 208. Keep block
    // within the 512 the tests pass to prepare().
    void run (amp::AmpModel& m, std::vector<float>& x, int block = 480)
    {
        for (size_t off = 0; off < x.size(); off += (size_t) block)
            m.process (x.data() + off, (int) std::min<size_t> ((size_t) block, x.size() - off));
    }

    // The id only labels a failure message and is not compared with the model's own. make builds a
    // fresh amplifier on each call, so no state passes from one case to another.
    struct ModelCase
    {
        const char* id;
        std::function<std::unique_ptr<amp::AmpModel>()> make;
    };

    std::vector<ModelCase> valveModels()
    {
        return {
            { "lead2203", [] { return std::make_unique<amp::Lead2203Model>(); } },
            { "super59", [] { return std::make_unique<amp::Super59Model>(); } },
            { "superbass70", [] { return std::make_unique<amp::SuperBass70Model>(); } },
            { "jubilee", [] { return std::make_unique<amp::JubileeModel>(); } },
            { "superbass80", [] { return std::make_unique<amp::SuperBass80Model>(); } },
            { "bass300", [] { return std::make_unique<amp::Bass300Model>(); } },
        };
    }
}

TEST (ValveModels, SilenceAfterTheTailAndRepeatableAfterReset)
{
    // Decaying filters and glides run down into subnormal values during the silent second;
    // flushing them to zero for this scope keeps that stretch from running slowly.
    juce::ScopedNoDenormals noDenormals;
    for (const auto& c : valveModels())
    {
        auto m = c.make();
        m->prepare (rate, 512);
        auto loud = sine (19200, 1.0f, 220.0);
        run (*m, loud);
        std::vector<float> quiet (96000, 0.0f);
        run (*m, quiet);
        float tail = 0;
        // Only the last 50 ms are measured, after 950 ms of silence, so the tail of the loud
        // passage has had time to die away.
        for (size_t i = quiet.size() - 4800; i < quiet.size(); ++i)
            tail = std::max (tail, std::abs (quiet[i]));
        // the speaker's excursion term leaves a constant far below hearing
        EXPECT_LT (tail, 1e-4f) << c.id;

        // The two resets start from different histories, the first after a loud passage and
        // silence, the second after run a. Exact equality of a and b therefore shows that reset()
        // leaves nothing of either behind.
        m->reset();
        auto a = sine (2000, 0.5f, 330.0);
        run (*m, a, 256);
        m->reset();
        auto b = sine (2000, 0.5f, 330.0);
        run (*m, b, 256);
        EXPECT_EQ (a, b) << c.id;

        // quiet input plays, it is not muted
        float peak = 0;
        for (float v : a)
            peak = std::max (peak, std::abs (v));
        EXPECT_GT (peak, 0.01f) << c.id;
    }
}

TEST (ValveModels, FiltersAndPotsGlideInSubBlocksOfAtMost64)
{
    amp::Lead2203Model m;
    m.prepare (rate, 512);
    m.setParam (amp::Lead2203Model::Knob::presence, 10.0f);
    m.setParam (amp::Lead2203Model::Knob::treble, 0.0f);
    // The start values are read after setParam() and before process(), so the expectation below
    // begins where the glides begin. Presence at 10 should aim for 8.5 dB, and treble at 0 for the
    // pot's floor of 0.001.
    const float v0 = m.presenceDb.value, t = 8.5f, c = m.presenceDb.coef;
    const float p0 = m.tone.treble.value, pc = m.tone.treble.coef;
    std::vector<float> x (130, 0.1f);
    m.process (x.data(), 130);
    EXPECT_EQ (m.presenceDb.target, t);
    float expect = v0;
    float pot = p0;
    // A call of 130 samples splits into 64, 64 and 2. Each part closes the distance to the target
    // by coef to the power n, so the short last part moves the value far less than a full one.
    for (int n : { 64, 64, 2 })
    {
        expect = t + (expect - t) * std::pow (c, (float) n);
        pot = 0.001f + (pot - 0.001f) * std::pow (pc, (float) n);
    }
    EXPECT_FLOAT_EQ (m.presenceDb.value, expect);
    // The shelf must be designed at the value the glide has reached, not at its target; exact
    // equality shows that the last sub-block of two samples updated the filter too.
    EXPECT_EQ ((float) m.presenceShelf.gainDb, m.presenceDb.value);
    EXPECT_FLOAT_EQ (m.tone.treble.value, pot);
    EXPECT_EQ (m.tone.lastTreble, m.tone.treble.value);
}

TEST (ValveModels, LeadLaws)
{
    amp::Lead2203Model m;
    m.prepare (rate, 512);
    EXPECT_NEAR (m.powerAmp.sag.makeupDb, 2.52f, 1e-5f);
    EXPECT_EQ (m.tone.parts.C1, amp::kStack2203.C1);
    // These are read as current values straight after prepare(), so prepare() must land the glides
    // and not leave them travelling. The preamp law gives 52 * 0.6 - 30 = 1.2 dB, a gain of about
    // 1.148, and the bright law gives 3.9 dB.
    EXPECT_FLOAT_EQ (m.preampGain.value, std::pow (10.0f, (52.0f * 0.6f - 30.0f) / 20.0f));
    EXPECT_FLOAT_EQ (m.brightDb.value, 0.4f * 6.0f + 1.5f);

    m.setParam (amp::Lead2203Model::Knob::input, 1.0f);
    m.setParam (amp::Lead2203Model::Knob::master, 10.0f);
    EXPECT_EQ (m.inputPad.target, 1.0f) << "applied at the next process, not before";
    // One sample is enough to take up the new knobs. The target becomes 0.5011872, which is -6 dB,
    // while the value has covered one sample of a 20 ms glide (1920 samples) and so is still just
    // below 1.
    std::vector<float> x (1, 0.0f);
    m.process (x.data(), 1);
    EXPECT_EQ (m.inputPad.target, 0.5011872f);
    EXPECT_LT (m.inputPad.value, 1.0f);
    EXPECT_GT (m.inputPad.value, 0.99f) << "glides over 20 ms";
    EXPECT_EQ (m.masterGain.target, 1.0f);

    // the pot tapers
    m.setParam (amp::Lead2203Model::Knob::treble, 0.0f);
    m.setParam (amp::Lead2203Model::Knob::bass, 0.0f);
    // A call of zero samples still turns knob positions into targets. Neither pot goes down to
    // zero: treble stops at 0.001, and bass, on a taper of its own, at about 0.0334.
    m.process (x.data(), 0);
    EXPECT_EQ (m.tone.treble.target, 0.001f);
    EXPECT_NEAR (m.tone.bass.target, 0.0333733f, 1e-6f);
}

TEST (ValveModels, SuperInputsAndBright)
{
    // The expected targets are an input weight times (volume / 10)^2.2. One input alone weighs 0.7
    // and both together 0.5 each, so volume 5 with both gives 0.5 * 0.2176, about 0.109. The
    // selector rounds to the nearest position: 0.4 acts as 0 and 1.5 as 2.
    struct Case { float ch, vol1, vol2; float w1, w2; };
    const Case cases[] = {
        { 0, 10, 10, 0.7f, 0.0f },
        { 1, 10, 10, 0.0f, 0.7f },
        { 2, 10, 10, 0.5f, 0.5f },
        { 0.4f, 10, 10, 0.7f, 0.0f },
        { 1.5f, 10, 10, 0.5f, 0.5f },
        { 2, 5, 10, 0.5f * std::pow (0.5f, 2.2f), 0.5f },
    };
    for (const auto& c : cases)
    {
        amp::Super59Model m;
        m.prepare (rate, 512);
        m.setParam (amp::SuperHeadModel::Knob::ch, c.ch);
        m.setParam (amp::SuperHeadModel::Knob::vol1, c.vol1);
        m.setParam (amp::SuperHeadModel::Knob::vol2, c.vol2);
        // With no samples to play a null buffer will do; the call is there to refresh the targets.
        m.process (nullptr, 0);
        EXPECT_FLOAT_EQ (m.vol1Gain.target, c.w1) << "ch " << c.ch;
        EXPECT_FLOAT_EQ (m.vol2Gain.target, c.w2) << "ch " << c.ch;
    }

    amp::Super59Model s59;
    amp::SuperBass70Model s70;
    s59.prepare (rate, 512);
    s70.prepare (rate, 512);
    EXPECT_NEAR (s59.powerAmp.sag.makeupDb, 3.24f, 1e-5f);
    EXPECT_NEAR (s70.powerAmp.sag.makeupDb, 3.24f, 1e-5f);
    // Only the 59 ties its bright boost to the second volume: 12 dB with the knob at 0, nothing at
    // 10. The 70 must stay at 0 dB in both cases. reset() lands the glides, so the current values
    // can be checked without playing audio.
    for (float vol2 : { 0.0f, 10.0f })
    {
        s59.setParam (amp::SuperHeadModel::Knob::vol2, vol2);
        s70.setParam (amp::SuperHeadModel::Knob::vol2, vol2);
        s59.reset();
        s70.reset();
        EXPECT_FLOAT_EQ (s59.brightDb.value, vol2 == 0 ? 12.0f : 0.0f);
        EXPECT_FLOAT_EQ ((float) s59.bright.gainDb, vol2 == 0 ? 12.0f : 0.0f);
        EXPECT_EQ (s70.brightDb.value, 0.0f);
    }
    EXPECT_EQ (s70.tone.parts.R4, amp::kStack1992.R4);
}

TEST (ValveModels, SpeakerFollowsTheCabinetEvenWithoutSamples)
{
    amp::Lead2203Model m;
    m.prepare (rate, 512);
    // The cabinet number is set directly and no samples are loaded, so the speaker's behaviour
    // must follow the number alone. 12 turns it off, 1 turns it on, and going from 1 to 4 must
    // replace the spec although the speaker is already active.
    m.cabinet = 12;
    m.process (nullptr, 0);
    EXPECT_FALSE (m.powerAmp.speaker.active);
    m.cabinet = 1;
    m.process (nullptr, 0);
    EXPECT_TRUE (m.powerAmp.speaker.active);
    EXPECT_EQ (m.powerAmp.speaker.spec.compression, 1.6f);
    m.cabinet = 4;
    m.process (nullptr, 0);
    EXPECT_EQ (m.powerAmp.speaker.spec.compression, 0.5f);
    EXPECT_EQ (m.powerAmp.speaker.spec.excursion, 0.5f);
    EXPECT_EQ (m.powerAmp.speaker.spec.breakup, 1.6f);
}

TEST (ValveModels, SagOnlyEverLowersTheSupply)
{
    juce::ScopedNoDenormals noDenormals;
    amp::JubileeModel m;
    m.prepare (rate, 512);
    m.setParam (amp::JubileeModel::Knob::gain, 10.0f);
    m.setParam (amp::JubileeModel::Knob::output, 10.0f);
    auto x = sine (9600, 1.0f, 82.0);
    float lowest = 0;
    // 9600 is a whole number of 64-sample blocks (150), which the fixed length in the call needs.
    // Checking after every short block catches a brief rise above 0 dB that a check at the end
    // would miss.
    for (size_t off = 0; off < x.size(); off += 64)
    {
        m.process (x.data() + off, 64);
        ASSERT_LE (m.powerAmp.sag.sagDb, 0.0f);
        lowest = std::min (lowest, m.powerAmp.sag.sagDb);
    }
    EXPECT_LT (lowest, -1.0f) << "a loud passage does sag";
}

TEST (ValveModels, SilverModes)
{
    // From gain 0 to 10 the first stage rises 20 dB in modes 0 and 2, the second 8 dB in mode 0
    // and 12 dB in mode 2. The clip drives are plain gains: 1.7782794 is 5 dB and 3.1622777 is 10
    // dB. In mode 0 the bright boost falls from 7 dB to 0 as gain rises; in mode 2 it stays at 2
    // dB.
    struct Case { int mode; float gain; float v1Db, v2Db, clipMix, cleanMix, clipDrive, brightDb, midDb, hp; };
    const Case cases[] = {
        { 0, 0, -6, -6, 0, 1, 1.7782794f, 7, 0, 45 },
        { 0, 10, 14, 2, 0, 1, 1.7782794f, 0, 0, 45 },
        { 1, 6, 14.8f, 6, 1, 0, 1.7782794f, 2.8f, 1.5f, 45 },
        { 2, 0, 10, 6, 1, 0, 3.1622777f, 2, 4, 90 },
        { 2, 10, 30, 18, 1, 0, 3.1622777f, 2, 4, 90 },
    };
    for (const auto& c : cases)
    {
        amp::JubileeModel m;
        m.prepare (rate, 512);
        m.setParam (amp::JubileeModel::Knob::mode, (float) c.mode);
        m.setParam (amp::JubileeModel::Knob::gain, c.gain);
        m.setParam (amp::JubileeModel::Knob::output, 10.0f);
        m.setParam (amp::JubileeModel::Knob::lead, 10.0f);
        // reset() puts each glide on its target, so the values below are the knob laws' own
        // results and not points on the way there.
        m.reset();
        EXPECT_NEAR (20.0f * std::log10 (m.v1Gain.value), c.v1Db, 1e-4f) << c.mode << " " << c.gain;
        EXPECT_NEAR (20.0f * std::log10 (m.v2Gain.value), c.v2Db, 1e-4f) << c.mode << " " << c.gain;
        EXPECT_EQ (m.clipMix.value, c.clipMix);
        EXPECT_EQ (m.cleanMix.value, c.cleanMix);
        EXPECT_EQ (m.clipDrive.value, c.clipDrive);
        EXPECT_NEAR (m.brightDb.value, c.brightDb, 1e-5f);
        EXPECT_EQ (m.midBoostDb.value, c.midDb);
        EXPECT_EQ (m.inHpFreq.value, c.hp);
        EXPECT_EQ (m.inHp.freq, c.hp);
        EXPECT_FLOAT_EQ (m.masterGain.value, c.mode == 2 ? 1.7f : 1.0f);
    }

    amp::JubileeModel m;
    m.prepare (rate, 512);
    EXPECT_NEAR (m.powerAmp.sag.makeupDb, 2.52f, 1e-5f);
    EXPECT_EQ (m.powerAmp.sag.computer.thresholdDb, -14.0f);
    // The power switch changes the sag's threshold and make-up within a call of zero samples.
    // Drive and output level are checked by target, since no sample has passed to move their
    // values.
    m.setParam (amp::JubileeModel::Knob::power, 1.0f);
    m.process (nullptr, 0);
    EXPECT_EQ (m.powerAmp.sag.computer.thresholdDb, -22.0f);
    EXPECT_NEAR (m.powerAmp.sag.makeupDb, 5.4f, 1e-5f);
    EXPECT_EQ (m.powerDrive.target, 1.9f);
    EXPECT_EQ (m.outputLevel.target, 0.32f);

    // Switching CLEAN to LEAD moves the input high-pass in sub-block steps.
    m.setParam (amp::JubileeModel::Knob::mode, 2.0f);
    std::vector<float> x (64, 0.0f);
    m.process (x.data(), 64);
    EXPECT_GT (m.inHp.freq, 45.0);
    EXPECT_LT (m.inHp.freq, 90.0);
    EXPECT_EQ ((float) m.inHp.freq, m.inHpFreq.value);
}

TEST (ValveModels, SilverClipperStaysFiniteForHugeInput)
{
    juce::ScopedNoDenormals noDenormals;
    amp::JubileeModel m;
    m.prepare (rate, 512);
    // The alternating signs drive the circuit hard both ways. The closing zero shows whether a
    // non-finite value was left in the state, since it would come out on that sample even with no
    // input.
    std::vector<float> x { 1e6f, -1e6f, 1e6f, -1e6f, 3e4f, 0.0f };
    m.process (x.data(), (int) x.size());
    for (float v : x)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (ValveModels, SuperBass80Equaliser)
{
    amp::SuperBass80Model m;
    m.prepare (rate, 512);
    EXPECT_NEAR (m.powerAmp.sag.makeupDb, 2.8f, 1e-5f);
    EXPECT_NEAR (m.midPeak.freq, 632.456, 1e-3) << "the default position, applied by the first update";

    struct Case { float frequency; double hz; };
    // The knob is logarithmic from 400 to 1000 Hz, so its middle is sqrt(400 * 1000) = 632.456 Hz.
    // Position 5 comes last because the small-change check below starts from it.
    for (const auto& c : { Case { 0, 400 }, Case { 10, 1000 }, Case { 5, 632.456 } })
    {
        m.setParam (amp::SuperBass80Model::Knob::frequency, c.frequency);
        m.process (nullptr, 0);
        EXPECT_NEAR (m.midPeak.freq, c.hz, 1e-3) << c.frequency;
    }

    // A change of half a hertz or less leaves the section alone.
    const double before = m.midPeak.freq;
    // On the same law 5.001 is about 632.51 Hz, a move of some 0.06 Hz, well inside the half hertz
    // that is ignored.
    m.setParam (amp::SuperBass80Model::Knob::frequency, 5.001f);
    m.process (nullptr, 0);
    EXPECT_EQ (m.midPeak.freq, before);

    struct Slope { float slope, shelfDb, levelDb; };
    for (const auto& s : { Slope { 0, 4, -5 }, Slope { 10, -6, 5 } })
    {
        m.setParam (amp::SuperBass80Model::Knob::slope, s.slope);
        m.reset();
        EXPECT_EQ (m.slopeDb.value, s.shelfDb);
        EXPECT_EQ (m.slopeShelf.gainDb, s.shelfDb);
        EXPECT_NEAR (20.0f * std::log10 (m.slopeGain.value), s.levelDb, 1e-4f);
    }
}

TEST (ValveModels, Bass300Controls)
{
    amp::Bass300Model m;
    m.prepare (rate, 512);
    EXPECT_NEAR (m.powerAmp.sag.makeupDb, 2.6181822f, 1e-5f);
    EXPECT_EQ (m.midPeak.freq, 450.0);

    struct Case { float freq; double hz; };
    // The switch rounds and then holds to its ends: 2.4 gives position 2 (800 Hz), 7 gives the top
    // position's 3000 Hz and -1 the bottom one's 220 Hz.
    for (const auto& c : { Case { 4, 3000 }, Case { 7, 3000 }, Case { -1, 220 }, Case { 3, 1600 }, Case { 2.4f, 800 } })
    {
        m.setParam (amp::Bass300Model::Knob::freq, c.freq);
        m.process (nullptr, 0);
        EXPECT_EQ (m.midPeak.freq, c.hz) << c.freq;
    }

    for (const auto& g : { std::pair { 0.0f, -20.0f }, std::pair { 10.0f, 18.0f } })
    {
        m.setParam (amp::Bass300Model::Knob::gain, g.first);
        m.process (nullptr, 0);
        EXPECT_NEAR (20.0f * std::log10 (m.gainGain.target), g.second, 1e-4f);
    }

    // ULTRA LO glides in per sub-block.
    m.setParam (amp::Bass300Model::Knob::ultralo, 1.0f);
    std::vector<float> x (64, 0.0f);
    m.process (x.data(), 64);
    EXPECT_EQ (m.ultraLoShelfDb.target, 3.0f);
    EXPECT_EQ (m.ultraLoScoopDb.target, -9.0f);
    EXPECT_GT (m.ultraLoShelf.gainDb, 0.0);
    EXPECT_LT (m.ultraLoShelf.gainDb, 3.0);
    EXPECT_LT (m.ultraLoScoop.gainDb, 0.0);
    EXPECT_GT (m.ultraLoScoop.gainDb, -9.0);
    m.setParam (amp::Bass300Model::Knob::ultrahi, 1.0f);
    m.reset();
    EXPECT_EQ (m.ultraHiShelf.gainDb, 9.0);
}

// Dual mono steps two default amplifiers side by side; each channel must come
// out bit for bit as its own process() gives it, whatever the other does: the
// two sides get different signals, modes and cabinets, a knob moves between
// calls, and the calls have lengths that split the sub-blocks unevenly.
TEST (ValveModels, SilverPairPlaysEachChannelAsAloneBitForBit)
{
    amp::JubileeModel pairL, pairR, aloneL, aloneR;
    for (auto* m : { &pairL, &pairR, &aloneL, &aloneR })
        m->prepare (192000.0, 512);
    for (auto* m : { &pairR, &aloneR })
    {
        m->setParam (amp::JubileeModel::Knob::mode, 2.0f);
        m->setParam (amp::JubileeModel::Knob::gain, 9.0f);
        m->cabinet = 12;
    }

    std::vector<float> l (600), r (600);
    int at = 0;
    for (const int n : { 512, 1, 63, 65, 300, 0, 511 })
    {
        for (int i = 0; i < n; ++i, ++at)
        {
            l[(size_t) i] = 0.6f * (float) std::sin (0.011 * at) * (float) std::sin (0.0003 * at);
            r[(size_t) i] = 0.9f * (float) std::sin (0.023 * at + 1.0);
        }
        // The solo copies must be taken before processPair() overwrites l and r with its output.
        auto soloL = l, soloR = r;
        amp::JubileeModel::processPair (pairL, l.data(), pairR, r.data(), n);
        aloneL.process (soloL.data(), n);
        aloneR.process (soloR.data(), n);
        for (int i = 0; i < n; ++i)
        {
            // Comparing bytes is stricter than ==, which would let 0 and -0 pass as equal.
            ASSERT_EQ (std::memcmp (&l[(size_t) i], &soloL[(size_t) i], sizeof (float)), 0) << "left, call of " << n << ", sample " << i;
            ASSERT_EQ (std::memcmp (&r[(size_t) i], &soloR[(size_t) i], sizeof (float)), 0) << "right, call of " << n << ", sample " << i;
        }
        // The knob moves on both left amplifiers, so they stay comparable, and the call of 65 that
        // follows must take it up on the left without disturbing the right.
        if (n == 63)
            for (auto* m : { &pairL, &aloneL })
                m->setParam (amp::JubileeModel::Knob::bass, 9.0f);
    }
}
} // namespace valve_models_test
