#include "amp/pedals/ModulationPedals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (ModulationPedals, DelayLinesAreSizedForThePreparedRate)
{
    struct Case { double rate; size_t echo, modulation; };
    for (const auto& c : { Case { 48000, 16384, 1024 }, Case { 96000, 32768, 2048 }, Case { 192000, 65536, 4096 },
                           Case { 384000, 131072, 8192 } })
    {
        amp::PinkEcho e;
        amp::AquaChorus ch;
        amp::PurpleFlange f;
        e.prepare (c.rate);
        ch.prepare (c.rate);
        f.prepare (c.rate);
        EXPECT_EQ (e.buffer.size(), c.echo) << c.rate;
        EXPECT_EQ (ch.buffer.size(), c.modulation) << c.rate;
        EXPECT_EQ (f.buffer.size(), c.modulation) << c.rate;
    }
}

TEST (ModulationPedals, EchoRepeatsAtItsDelayTimeAndEchoZeroIsDry)
{
    const double rate = 48000.0;
    amp::PinkEcho e;
    e.rate = 10.0f;
    e.intensity = 0.0f;
    e.prepare (rate);
    std::vector<float> out ((size_t) rate / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = e.process (i == 0 ? 1.0f : 0.0f);
    size_t peak = 1;
    for (size_t i = 1; i < out.size(); ++i)
        if (std::fabs (out[i]) > std::fabs (out[peak]))
            peak = i;
    EXPECT_NEAR ((double) peak, 0.3 * rate, 0.0025 * 0.3 * rate + 60);

    amp::PinkEcho dry;
    dry.echo = 0.0f;
    dry.prepare (rate);
    for (int i = 0; i < 20000; ++i)
    {
        const float x = (float) std::sin (0.01 * i);
        ASSERT_EQ (dry.process (x), x);
    }
}

TEST (ModulationPedals, OctaveBelowItsGatePlaysTheDirectPathAlone)
{
    amp::BlueOctave o;
    o.direct = 10.0f;
    o.oct1 = 10.0f;
    o.oct2 = 10.0f;
    o.prepare (96000.0);
    for (int i = 0; i < 9600; ++i)
    {
        const float x = 0.001f * (float) std::sin (2.0 * M_PI * 100.0 * i / 96000.0);
        ASSERT_EQ (o.process (x), 2.83f * x);
    }
}

TEST (ModulationPedals, PhaserStartsAsFourPlainDelaysAfterReset)
{
    amp::OrangePhase p;
    p.prepare (48000.0);
    p.reset();
    const float y0 = p.process (1.0f);
    EXPECT_EQ (y0, 0.75f);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (p.process (0.0f), 0.0f) << i;
    EXPECT_EQ (p.process (0.0f), 0.75f);
}
