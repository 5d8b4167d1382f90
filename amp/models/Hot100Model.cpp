#include "amp/models/Hot100Model.h"

namespace amp
{

std::string Hot100Model::description() const
{
    return "Hot-rodded American 100W: cascaded high gain, clean/crunch/overdrive, 6L6";
}

std::vector<ParamSpec> Hot100Model::params() const
{
    return {
        ParamSpec::knob ("preamp", "PREAMP", 6.0f),
        ParamSpec::knob ("bass", "BASS"),
        ParamSpec::knob ("middle", "MIDDLE", 6.0f),
        ParamSpec::knob ("treble", "TREBLE", 6.0f),
        ParamSpec::knob ("master", "MASTER"),
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::choice ("ch", "CHANNEL", { "CLEAN", "CRUNCH", "OVERDRIVE" }, 2),
    };
}

PanelTheme Hot100Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff202022;
    t.panelBottom = 0xff0a0a0b;
    t.stripTop = 0xfff3f4f5;
    t.stripBottom = 0xffdcdee1;
    t.ink = 0xff121214;
    t.titleInk = 0xfff4f5f6;
    t.cap = 0xffd4d6d9;
    t.outline = 0x90d0d4d9;
    t.kstyle = 8;
    t.darkTitlePlate = true;
    return t;
}

void Hot100Model::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Hot100Model::reset()
{
}

void Hot100Model::process (float*, int)
{
    dirty = false;
}

} // namespace amp
