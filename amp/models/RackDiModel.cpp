#include "amp/models/RackDiModel.h"

namespace amp
{

std::string RackDiModel::description() const
{
    return "Rackmount bass preamp / DI with tube amp emulation, blend and active 3-band EQ";
}

std::vector<ParamSpec> RackDiModel::params() const
{
    return {
        ParamSpec::knob ("drive", "DRIVE", 4.5f),
        ParamSpec::knob ("presence", "PRESENCE", 4.5f),
        ParamSpec::knob ("blend", "BLEND", 10.0f),
        withCentreMark (ParamSpec::knob ("bass", "BASS")),
        withCentreMark (ParamSpec::knob ("mid", "MID")),
        withCentreMark (ParamSpec::knob ("treble", "TREBLE")),
        ParamSpec::knob ("level", "LEVEL"),
    };
}

PanelTheme RackDiModel::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff1b1c1e;
    t.panelBottom = 0xff111213;
    t.stripTop = 0xff151617;
    t.stripBottom = 0xff0e0f10;
    t.ink = 0xfff0f0f0;
    t.titleInk = 0xfff0f0f0;
    t.cap = 0xffc9ccd1;
    t.outline = 0x60b0b4ba;
    t.kstyle = 6;
    t.sideHandles = true;
    return t;
}

void RackDiModel::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void RackDiModel::reset()
{
}

void RackDiModel::process (float*, int)
{
    dirty = false;
}

} // namespace amp
