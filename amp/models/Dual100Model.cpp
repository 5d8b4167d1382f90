#include "amp/models/Dual100Model.h"

namespace amp
{

std::string Dual100Model::description() const
{
    return "Early-90s American 100W: modern high gain, vintage/modern, diode or tube rectifier, 6L6";
}

std::vector<ParamSpec> Dual100Model::params() const
{
    return {
        ParamSpec::knob ("gain", "GAIN", 6.5f),
        ParamSpec::knob ("treble", "TREBLE", 6.0f),
        ParamSpec::knob ("mid", "MID", 4.0f),
        ParamSpec::knob ("bass", "BASS", 6.0f),
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::knob ("master", "MASTER"),
        ParamSpec::choice ("mode", "MODE", { "VINTAGE", "MODERN" }, 1),
        ParamSpec::choice ("rect", "RECTIFIER", { "DIODE", "TUBE" }, 0),
    };
}

PanelTheme Dual100Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff1c1c1e;
    t.panelBottom = 0xff070708;
    t.stripTop = 0xff2a2b2e;
    t.stripBottom = 0xff121214;
    t.ink = 0xffe9eaec;
    t.titleInk = 0xff141416;
    t.cap = 0xffd8dbdf;
    t.outline = 0x70c0c4ca;
    t.diamondPlate = true;
    return t;
}

void Dual100Model::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Dual100Model::reset()
{
}

void Dual100Model::process (float*, int)
{
    dirty = false;
}

} // namespace amp
