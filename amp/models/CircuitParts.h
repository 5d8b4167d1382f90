#pragma once

#include "common/Nonblocking.h"

#include "amp/pedals/BlockLevels.h"

#include "amp/Biquad.h"
#include "amp/Glide.h"
#include "amp/models/CircuitModel.h"
#include "amp/models/ValveParts.h"

#include <algorithm>
#include <cstddef>

namespace amp
{

// The rows of a fixed table, read in order.
template <typename T>
struct Rows
{
    const T* first = nullptr;
    std::size_t count = 0;

    constexpr Rows() = default;
    template <std::size_t K>
    constexpr Rows (const T (&rows)[K]) : first (rows), count (K) {}

    const T* begin() const { return first; }
    const T* end() const { return first + count; }
};

// One filter section of a model and the design prepare gives it.
template <typename Model>
struct SectionPart
{
    Biquad Model::* section;
    Biquad::Type type;
    double freq, q, gainDb = 0.0;
};

// A section whose gain in dB (or whose frequency) follows a glide's value,
// scaled, at the start of every sub-block.
template <typename Model>
struct FollowPart
{
    Biquad Model::* section;
    Glide Model::* glide;
    float scale = 1.0f;
    bool frequency = false;
};

// What every circuit model is partly made of, stated once as tables: its
// filter sections with their designs, the glides that smooth its knobs over
// 20 ms, those of them that move once per sub-block rather than per sample,
// and the sections that follow a glide.
template <typename Model>
struct CircuitParts
{
    Rows<SectionPart<Model>> sections;
    Rows<Glide Model::*> glides;
    Rows<Glide Model::*> blockGlides;
    Rows<FollowPart<Model>> follows;
};

// Designs the sections and sets the glides' time for the rate.
template <typename Model>
void prepareParts (Model& m, const CircuitParts<Model>& parts, double rate)
{
    for (const auto& s : parts.sections)
        designSection (m.*s.section, s.type, rate, s.freq, s.q, s.gainDb);
    for (auto g : parts.glides)
        (m.*g).setTime (0.02, rate);
}

// Silences the sections; their designs stay.
template <typename Model>
void clearParts (Model& m, const CircuitParts<Model>& parts)
{
    for (const auto& s : parts.sections)
        (m.*s.section).reset();
}

// The sections that follow a glide, at its present value.
template <typename Model>
void followParts (Model& m, const CircuitParts<Model>& parts)
{
    for (const auto& f : parts.follows)
    {
        const float v = f.scale * (m.*f.glide).value;
        if (f.frequency)
            followFreq (m.*f.section, v);
        else
            followGain (m.*f.section, v);
    }
}

// Moves the sub-block glides on by n samples and the sections after them.
template <typename Model>
void advanceParts (Model& m, const CircuitParts<Model>& parts, int n)
{
    for (auto g : parts.blockGlides)
        (m.*g).advance (n);
    followParts (m, parts);
}

// The glides at their targets and the sections in line with them.
template <typename Model>
void settleParts (Model& m, const CircuitParts<Model>& parts)
{
    for (auto g : parts.glides)
        (m.*g).snap();
    followParts (m, parts);
}

// A solid-state circuit with N knobs, made of the parts in Model::parts. It
// prepares and clears them; the model adds what is its own through
// prepareOwn and resetOwn and plays through playSubBlocks.
template <typename Model, int N>
class SolidStateModel : public CircuitModel<N>
{
public:
    void prepare (double rate, int) override
    {
        Model& m = model();
        this->sampleRate = rate;
        prepareParts (m, Model::parts, rate);
        m.prepareOwn (rate);
        this->startFromDefaults();
    }

    void reset() override
    {
        Model& m = model();
        clearParts (m, Model::parts);
        m.resetOwn();
        m.updateTargets();
        settleParts (m, Model::parts);
    }

    // Nothing of its own unless the model says so.
    void prepareOwn (double) {}
    void resetOwn() {}

protected:
    using CircuitModel<N>::CircuitModel;

    // body (start, m) over the block in sub-blocks of 64 samples, each after
    // the followed sections moved on; the targets are brought up to date first.
    template <typename Body>
    void playSubBlocks (int n, Body&& body)
    {
        Model& m = model();
        if (this->dirty)
            m.updateTargets();
        for (int start = 0; start < n; start += 64)
        {
            const int len = std::min (64, n - start);
            advanceParts (m, Model::parts, len);
#if GRIVO_BLOCK_LEVELS
            // At the wider instruction set where the processor has it (see
            // amp/pedals/BlockLevels.h): the same operations, the same samples.
            if (blockLevel() != BlockLevel::baseline)
            {
                bodyAvx2 (body, start, len);
                continue;
            }
#endif
            body (start, len);
        }
    }

private:
#if GRIVO_BLOCK_LEVELS
    template <typename Body>
    __attribute__ ((target ("avx2"), flatten, noinline)) static void bodyAvx2 (Body& body, int start, int len)
    {
        body (start, len);
    }
#endif

    Model& model() { return static_cast<Model&> (*this); }
};

} // namespace amp
