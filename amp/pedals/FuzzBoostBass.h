#pragma once

#include "amp/pedals/Pedal.h"

namespace amp
{

// Fuzz whose bias shifts with the signal level. Pass-through until its circuit is built.
class RoundFuzz : public Pedal
{
public:
    float volume = 5.0f, fuzz = 6.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Sustainer with two cascaded clipping stages. Pass-through until its circuit is built.
class BigPi : public Pedal
{
public:
    float volume = 5.0f, tone = 5.0f, sustain = 6.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Clean boost with a bright switch. Pass-through until its circuit is built.
class SilverBoost : public Pedal
{
public:
    float boost = 3.0f;
    std::int32_t bright = 0;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Bass preamp blending a driven path with the clean signal. Pass-through until its circuit is built.
class SteelBass : public Pedal
{
public:
    float level = 5.0f, blend = 10.0f, treble = 5.0f, bass = 5.0f, drive = 4.0f, presence = 5.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Bass preamp with a four-band equaliser after the blend. Pass-through until its circuit is built.
class Dark7 : public Pedal
{
public:
    float level = 5.0f, blend = 5.0f, drive = 5.0f, bass = 5.0f, lomid = 5.0f, himid = 5.0f, treble = 5.0f, grunt = 5.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

} // namespace amp
