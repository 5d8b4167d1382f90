#include "amp/pedals/PedalBoard.h"

namespace amp
{

Pedal* PedalSlot::pedalFor (int pedalType) noexcept
{
    switch (pedalType)
    {
        case 1: return &squeezeComp;
        case 2: return &roundFuzz;
        case 3: return &green808;
        case 4: return &silverBoost;
        case 5: return &orangeOne;
        case 6: return &fetComp;
        case 7: return &goldHorse;
        case 8: return &bigPi;
        case 9: return &pinkEcho;
        case 10: return &whiteSeven;
        case 11: return &blackWah;
        case 12: return &blueOctave;
        case 13: return &aquaChorus;
        case 14: return &purpleFlange;
        case 15: return &orangePhase;
        case 16: return &swirlVibe;
        case 17: return &chromeFilter;
        case 18: return &whiteHush;
        case 19: return &yellowOne;
        case 20: return &blueDrive;
        case 21: return &rodent;
        case 22: return &heavyTwo;
        case 23: return &steelBass;
        case 24: return &dark7;
        default: return nullptr;
    }
}

void PedalSlot::prepare (double sampleRate)
{
    for (int t = 1; t <= numTypes; ++t)
        pedalFor (t)->prepare (sampleRate);

    pushed.valid = false;
    prevType = type;
    step = (float) (1.0 / (0.01 * sampleRate));
    xfade = 1.0f;
    mix = isActive() ? 1.0f : 0.0f;
}

void PedalSlot::resetPedals() noexcept
{
    for (int t = 1; t <= numTypes; ++t)
        pedalFor (t)->reset();
}

void PedalSlot::process (float* samples, int n) noexcept
{
    const bool active = isActive();
    if (mix <= 0.0f && ! active)
        return;

    Pedal* const current = pedalFor (type);
    Pedal* const previous = pedalFor (prevType);

    if (active && mix >= 1.0f && xfade >= 1.0f && current != nullptr)
    {
        current->processBlock (samples, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];

        mix = active ? mix + step : mix - step;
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
