#include "amp/models/Block120Model.h"

namespace amp
{

std::string Block120Model::description() const
{
    return "Early-90s American 120W high gain: tight, aggressive, rhythm and lead channels, 6L6";
}

std::vector<ParamSpec> Block120Model::params() const
{
    return {
        ParamSpec::knob ("rpre", "PRE GAIN", 4.0f),
        stacked (ParamSpec::toggleSwitch ("bright", "BRIGHT")),
        stacked (ParamSpec::toggleSwitch ("crunch", "CRUNCH")),
        ParamSpec::knob ("lpre", "PRE GAIN ", 6.5f),
        ParamSpec::knob ("low", "LOW", 6.0f),
        ParamSpec::knob ("mid", "MID"),
        ParamSpec::knob ("high", "HIGH", 6.0f),
        ParamSpec::knob ("rpost", "POST GAIN", 4.0f),
        ParamSpec::knob ("lpost", "POST GAIN ", 3.5f),
        ParamSpec::knob ("resonance", "RESONANCE"),
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::choice ("ch", "CHANNEL", { "RHYTHM", "LEAD" }, 1),
    };
}

PanelTheme Block120Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff1e1e20;
    t.panelBottom = 0xff0a0a0b;
    t.stripTop = 0xffdfe1e3;
    t.stripBottom = 0xffb9bcc0;
    t.ink = 0xff111111;
    t.titleInk = 0xffeeeeec;
    t.cap = 0xff1a1a1a;
    t.outline = 0x70c8ccd0;
    t.kstyle = 6;
    t.groupBoxes = 1;
    t.badgePlate = true;
    t.badge = "120";
    t.groups = {
                 { 0, 1, "RHYTHM", 0x00000000 },
                 { 2, 2, "LEAD", 0x00000000 },
                 { 3, 5, "EQUALIZATION", 0x00000000 },
                 { 6, 6, "RHYTHM", 0x00000000 },
                 { 7, 7, "LEAD", 0x00000000 },
                 { 8, 9, "POWER AMP", 0x00000000 } };
    return t;
}

void Block120Model::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Block120Model::reset()
{
}

void Block120Model::process (float*, int)
{
    dirty = false;
}

} // namespace amp
