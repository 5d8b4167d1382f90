// Copies the pedal slot parameters into both pedal boards once per chunk.
#include "processor/GrivoProcessor.h"

#include "amp/pedals/Pedals.h"

#include <cstring>

namespace
{
template <typename P>
P& pedal (amp::PedalSlot& slot, int type) { return *static_cast<P*> (slot.pedalFor (type)); }

// Every pedal of the slot gets the slot's knob values, whatever pedal the
// slot shows, so a pedal chosen later starts with the knobs as they stand.
void writeKnobs (amp::PedalSlot& slot, const float* k, int ratio, int bright)
{
    { auto& p = pedal<amp::SqueezeComp> (slot, 1); p.sens = k[1]; p.output = k[0]; }
    { auto& p = pedal<amp::RoundFuzz> (slot, 2); p.fuzz = k[1]; p.volume = k[0]; }
    { auto& p = pedal<amp::Green808> (slot, 3); p.drive = k[0]; p.tone = k[1]; p.level = k[2]; }
    { auto& p = pedal<amp::SilverBoost> (slot, 4); p.boost = k[0]; p.bright = bright; }
    { auto& p = pedal<amp::OrangeOne> (slot, 5); p.dist = k[2]; p.tone = k[1]; p.level = k[0]; }
    { auto& p = pedal<amp::FetComp> (slot, 6); p.input = k[0]; p.output = k[1]; p.attack = k[2]; p.release = k[3]; p.ratio = ratio; }
    { auto& p = pedal<amp::GoldHorse> (slot, 7); p.gain = k[0]; p.treble = k[1]; p.output = k[2]; }
    { auto& p = pedal<amp::BigPi> (slot, 8); p.volume = k[0]; p.tone = k[1]; p.sustain = k[2]; }
    { auto& p = pedal<amp::PinkEcho> (slot, 9); p.rate = k[0]; p.echo = k[1]; p.intensity = k[2]; }
    { auto& p = pedal<amp::WhiteSeven> (slot, 10);
      p.b100 = k[0]; p.b200 = k[1]; p.b400 = k[2]; p.b800 = k[3]; p.b1k6 = k[4]; p.b3k2 = k[5]; p.b6k4 = k[6]; p.level = k[7]; }
    { auto& p = pedal<amp::BlackWah> (slot, 11); p.pedal = k[0]; p.autoAmount = k[1]; }
    { auto& p = pedal<amp::BlueOctave> (slot, 12); p.oct2 = k[0]; p.oct1 = k[2]; p.direct = k[1]; }
    { auto& p = pedal<amp::AquaChorus> (slot, 13); p.rate = k[0]; p.depth = k[1]; }
    { auto& p = pedal<amp::PurpleFlange> (slot, 14); p.manual = k[0]; p.depth = k[1]; p.rate = k[2]; p.res = k[3]; }
    { auto& p = pedal<amp::OrangePhase> (slot, 15); p.speed = k[0]; }
    { auto& p = pedal<amp::SwirlVibe> (slot, 16); p.speed = k[0]; p.intensity = k[1]; p.volume = k[2]; p.mode = k[3]; }
    { auto& p = pedal<amp::ChromeFilter> (slot, 17); p.gain = k[2]; p.peak = k[1]; p.range = k[3]; p.mode = k[0]; p.drive = k[4]; }
    { auto& p = pedal<amp::WhiteHush> (slot, 18); p.threshold = k[0]; p.decay = k[1]; }
    { auto& p = pedal<amp::YellowOne> (slot, 19); p.level = k[0]; p.tone = k[1]; p.drive = k[2]; }
    { auto& p = pedal<amp::BlueDrive> (slot, 20); p.level = k[0]; p.tone = k[1]; p.gain = k[2]; }
    { auto& p = pedal<amp::Rodent> (slot, 21); p.distortion = k[0]; p.filter = k[1]; p.volume = k[2]; }
    { auto& p = pedal<amp::HeavyTwo> (slot, 22); p.dist = k[3]; p.low = k[1]; p.high = k[2]; p.level = k[0]; }
    { auto& p = pedal<amp::SteelBass> (slot, 23);
      p.level = k[0]; p.blend = k[1]; p.treble = k[2]; p.bass = k[3]; p.drive = k[4]; p.presence = k[5]; }
    { auto& p = pedal<amp::Dark7> (slot, 24);
      p.level = k[0]; p.blend = k[1]; p.drive = k[2]; p.bass = k[3]; p.lomid = k[4]; p.himid = k[5]; p.treble = k[6]; p.grunt = k[7]; }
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
