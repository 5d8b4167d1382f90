/*
 * Runs a channel's samples in place through its slots in chain order, each slot fading in or out
 * and cross-fading between two pedals. Call prepare() first, since it sets the ramp step and
 * settles the ramps that process() advances.
 */
#include "amp/pedals/PedalBoard.h"

namespace amp
{

PedalSlot::PedalSlot()
{
    size_t index = 0;
    // The pointers lead into this slot's own members, so a copied table would still point at the
    // source slot.
    forEach ([this, &index] (Pedal& pedal) { byType[index++] = &pedal; });
}

void PedalSlot::prepare (double sampleRate)
{
    forEach ([sampleRate] (auto& pedal) { pedal.prepare (sampleRate); });

    pushed.valid = false;
    prevType = type;
    // At 48 kHz this is 1/480, so a full fade lasts 480 samples.
    step = (float) (1.0 / (0.01 * sampleRate));
    xfade = 1.0f;
    mix = isActive() ? 1.0f : 0.0f;
}

void PedalSlot::resetPedals() noexcept
{
    forEach ([] (auto& pedal) { pedal.reset(); });
}

void PedalSlot::process (float* samples, int n) noexcept
{
    const bool active = isActive();
    if (mix <= 0.0f && ! active)
        return;

    Pedal* const current = pedalFor (type);
    Pedal* const previous = pedalFor (prevType);

    // A whole block can go to the pedal only once both ramps have ended, as blending needs the dry
    // sample.
    if (active && mix >= 1.0f && xfade >= 1.0f && current != nullptr)
    {
        current->processBlock (samples, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];

        mix = active ? mix + step : mix - step;
        // The negated test also sends a NaN mix to 0.
        if (! (mix >= 0.0f))
            mix = 0.0f;
        else if (mix > 1.0f)
            mix = 1.0f;
        xfade = std::fmin (xfade + step, 1.0f);

        const float yNew = current != nullptr ? current->process (x) : x;
        float wet = yNew;
        if (xfade < 1.0f)
        {
            const float yOld = previous != nullptr ? previous->process (x) : x;
            // At xfade 0.25 the output is a quarter new pedal and three quarters old.
            wet = xfade * yNew + (1.0f - xfade) * yOld;
        }
        samples[i] = x + mix * (wet - x);
    }

    // A slot that has faded out starts clean when it sounds again.
    if (mix <= 0.0f)
        resetPedals();
}

void PedalBoard::process (float* samples, int n) noexcept
{
    for (auto& slot : slots)
        slot.process (samples, n);
}

void PedalBoard::prepare (double sampleRate)
{
    for (auto& slot : slots)
        slot.prepare (sampleRate);
}

void PedalBoard::resetPedals() noexcept
{
    for (auto& slot : slots)
        slot.resetPedals();
}

bool PedalBoard::isIdle() const noexcept
{
    for (const auto& slot : slots)
        if (slot.mix > 0.0f || slot.isActive())
            return false;
    return true;
}

} // namespace amp
