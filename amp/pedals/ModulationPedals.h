#pragma once

#include "amp/pedals/Pedal.h"

namespace amp
{

// Echo. Pass-through until its circuit is built.
class PinkEcho : public Pedal
{
public:
    float rate = 5.0f, echo = 4.0f, intensity = 3.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Octave divider. Pass-through until its circuit is built.
class BlueOctave : public Pedal
{
public:
    float oct2 = 0.0f, direct = 5.0f, oct1 = 5.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Chorus. Pass-through until its circuit is built.
class AquaChorus : public Pedal
{
public:
    float rate = 4.0f, depth = 5.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Flanger. Pass-through until its circuit is built.
class PurpleFlange : public Pedal
{
public:
    float manual = 5.0f, depth = 5.0f, rate = 3.0f, res = 5.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Phaser. Pass-through until its circuit is built.
class OrangePhase : public Pedal
{
public:
    float speed = 3.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

// Photocell vibe. Pass-through until its circuit is built.
class SwirlVibe : public Pedal
{
public:
    float speed = 4.0f, intensity = 6.0f, volume = 5.0f, mode = 0.0f;

    void prepare (double) override {}
    void reset() override {}
    void update() override {}
    float process (float x) override { return x; }
};

} // namespace amp
