#include "amp/models/Chime30Model.h"

namespace amp
{

std::string Chime30Model::description() const
{
    return "British class A 30W: EL84 chime, treble boost channel, no feedback, CUT control";
}

std::vector<ParamSpec> Chime30Model::params() const
{
    return {
        ParamSpec::knob ("volume", "VOLUME"),
        ParamSpec::knob ("treble", "TREBLE", 6.0f),
        ParamSpec::knob ("bass", "BASS"),
        ParamSpec::knob ("cut", "TONE CUT", 3.0f),
        ParamSpec::choice ("ch", "CHANNEL", { "NORMAL", "TOP BOOST" }, 1),
    };
}

PanelTheme Chime30Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff222222;
    t.panelBottom = 0xff0c0c0c;
    t.stripTop = 0xff9e1a1c;
    t.stripBottom = 0xff6a0e10;
    t.ink = 0xffe6e3df;
    t.titleInk = 0xfff1ede8;
    t.cap = 0xff1d1d1f;
    t.outline = 0x90d8d4ce;
    t.kstyle = 2;
    t.groups = {
                 { 0, 2, "TOP BOOST", 0x00000000 },
                 { 3, 3, "MASTER", 0x00000000 } };
    return t;
}

void Chime30Model::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Chime30Model::reset()
{
}

void Chime30Model::process (float*, int)
{
    dirty = false;
}

} // namespace amp
