// Copies the pedal slot parameters into both pedal boards once per chunk.
#include "processor/GrivoProcessor.h"

#include "amp/pedals/PedalBoard.h"

#include <cstring>

namespace
{
// Every pedal of the slot gets the slot's knob values, whatever pedal the
// slot shows, so a pedal chosen later starts with the knobs as they stand.
void writeKnobs (amp::PedalSlot& slot, const float* k, int ratio, int bright)
{
    const amp::PedalSettings settings { k, ratio, bright };
    slot.forEach ([&settings] (auto& pedal) { pedal.takeSettings (settings); });
}

// A slot that is empty and fades no pedal out has nothing to carry: a pedal
// picked later takes its knobs, its design and a clean state as it is picked.
bool carriesNothing (const amp::PedalSlot& slot, int type)
{
    return type == 0 && slot.type == 0 && (slot.prevType == 0 || slot.xfade >= 1.0f);
}

void pushSlot (amp::PedalSlot& slot, const GrivoProcessor::SlotParams& params,
               const std::atomic<float>* brightParam, const float* knobs)
{
    const int ratio = (int) params.ratio->load();
    const int bright = (int) brightParam->load();
    const int type = (int) params.type->load();

    auto& pushed = slot.pushed;
    if (! pushed.valid || std::memcmp (pushed.knobs, knobs, sizeof pushed.knobs) != 0 || pushed.ratio != ratio
        || pushed.bright != bright)
    {
        writeKnobs (slot, knobs, ratio, bright);
        pushed.valid = true;
        std::memcpy (pushed.knobs, knobs, sizeof pushed.knobs);
        pushed.ratio = ratio;
        pushed.bright = bright;
    }
    if (type != slot.type)
    {
        slot.xfade = 0.0f;
        slot.prevType = slot.type;
        slot.type = type;
        // Designed for the knobs as they stand before the reset, so that
        // what the reset settles (the echo's delay glide) starts from them
        // and not from wherever the pedal last played or was prepared.
        if (auto* p = slot.pedalFor (type))
        {
            p->update();
            p->reset();
        }
    }

    if (auto* p = slot.pedalFor (slot.type))
        p->update();
    if (slot.prevType != slot.type)
        if (auto* p = slot.pedalFor (slot.prevType))
            p->update();
}
} // namespace

void GrivoProcessor::pushPedals()
{
    for (size_t s = 0; s < slotParams.size(); ++s)
    {
        const auto& params = slotParams[s];
        auto& left = boardL.slots[s];
        auto& right = boardR.slots[s];
        const int type = (int) params.type->load();
        left.on = right.on = params.on->load() > 0.5f;
        if (carriesNothing (left, type) && carriesNothing (right, type))
            continue;

        float knobs[8];
        for (size_t k = 0; k < 8; ++k)
            knobs[k] = params.knobs[k]->load();
        pushSlot (left, params, boostBrightParam, knobs);
        pushSlot (right, params, boostBrightParam, knobs);
    }
}
