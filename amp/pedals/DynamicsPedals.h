#pragma once

#include "amp/pedals/Pedal.h"

namespace amp
{

// Feed-forward compressor. Pass-through until its circuit is built.
class SqueezeComp : public Pedal
{
public:
    float output = 5.0f, sens = 5.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Peak compressor with ratio presets. Pass-through until its circuit is built.
class FetComp : public Pedal
{
public:
    float input = 5.0f, output = 5.0f, attack = 5.0f, release = 5.0f;
    std::int32_t ratio = 0;
    float reductionDb = 0.0f;
    float outputPower = 0.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Noise suppressor. Pass-through until its circuit is built.
class WhiteHush : public Pedal
{
public:
    float threshold = 4.0f, decay = 5.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Seven-band graphic equaliser. Pass-through until its circuit is built.
class WhiteSeven : public Pedal
{
public:
    float b100 = 5.0f, b200 = 5.0f, b400 = 5.0f, b800 = 5.0f, b1k6 = 5.0f, b3k2 = 5.0f, b6k4 = 5.0f, level = 5.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Wah. Pass-through until its circuit is built.
class BlackWah : public Pedal
{
public:
    float pedal = 5.0f, autoAmount = 0.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Envelope filter. Pass-through until its circuit is built.
class ChromeFilter : public Pedal
{
public:
    float mode = 5.0f, peak = 6.0f, gain = 5.0f, range = 0.0f, drive = 10.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

} // namespace amp
