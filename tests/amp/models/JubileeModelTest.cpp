// The Silver 25/55 runs each sub-block's first preamp stage beside the supply
// of the sub-block before it, and moves each stage's filters at that stage's
// own sub-block. A call of many sub-blocks must therefore play bit for bit
// what the same sub-blocks give when each is a call of its own, where nothing
// runs ahead: with the knobs gliding across the call, a short last
// sub-block, the grids conducting, and in dual mono as alone.
#include "amp/models/JubileeModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace jubilee_model_test
{
constexpr int subBlock = 64;

struct Amp
{
    amp::JubileeModel left, right;

    Amp()
    {
        for (auto* m : { &left, &right })
        {
            m->prepare (192000.0, 2048);
            m->setParam (amp::JubileeModel::Knob::mode, 2.0f);
            m->setParam (amp::JubileeModel::Knob::gain, 9.0f);
        }
        right.setParam (amp::JubileeModel::Knob::mode, 1.0f);
    }

    // Knobs of every filter that moves per sub-block, and of both gains.
    void turn (int step)
    {
        const float v = (float) (step % 3) * 4.5f;
        for (auto* m : { &left, &right })
            for (const int knob : { amp::JubileeModel::Knob::gain, amp::JubileeModel::Knob::presence,
                                    amp::JubileeModel::Knob::treble, amp::JubileeModel::Knob::bass,
                                    amp::JubileeModel::Knob::output })
                m->setParam (knob, v);
    }

    void play (float* l, float* r, int n, bool dual)
    {
        if (dual)
            amp::JubileeModel::processPair (left, l, right, r, n);
        else
            left.process (l, n);
    }
};

inline float input (int at, int channel)
{
    return (channel == 0 ? 1.2f : 0.7f) * (float) std::sin (0.013 * at + channel) * (float) std::sin (0.0004 * at + 0.3);
}
TEST (JubileeModel, ACallOfManySubBlocksPlaysAsOneCallPerSubBlock)
{
    struct Case
    {
        const char* name;
        std::vector<int> calls;
    };
    const Case cases[] = {
        { "whole sub-blocks", { 1024, 512, 64, 128 } },
        { "a short last sub-block", { 1000, 17, 130, 65, 1 } },
        { "shorter than a run", { 15, 79, 300 } },
    };
    for (const bool dual : { false, true })
        for (const auto& c : cases)
        {
            Amp whole, piecewise;
            int at = 0, step = 0;
            for (const int n : c.calls)
            {
                std::vector<float> l ((size_t) n), r ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    l[(size_t) i] = input (at + i, 0);
                    r[(size_t) i] = input (at + i, 1);
                }
                auto pl = l, pr = r;
                whole.play (l.data(), r.data(), n, dual);
                for (int start = 0; start < n; start += subBlock)
                    piecewise.play (pl.data() + start, pr.data() + start, std::min (subBlock, n - start), dual);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (std::memcmp (&l[(size_t) i], &pl[(size_t) i], sizeof (float)), 0)
                        << c.name << (dual ? ", dual" : ", mono") << ", call of " << n << ", left sample " << i;
                    if (dual)
                    {
                        ASSERT_EQ (std::memcmp (&r[(size_t) i], &pr[(size_t) i], sizeof (float)), 0)
                            << c.name << ", dual, call of " << n << ", right sample " << i;
                    }
                }
                at += n;
                whole.turn (++step);
                piecewise.turn (step);
            }
            EXPECT_LT (whole.left.triode1.bias, 0.0f) << c.name << ": the first grid never conducted";
        }
}
} // namespace jubilee_model_test
