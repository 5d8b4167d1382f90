#include "amp/models/NamModel.h"

namespace amp
{

std::string NamModel::description() const
{
    return "Neural capture: load a .nam capture of a real amp, pedal or rig";
}

std::vector<ParamSpec> NamModel::params() const
{
    return {
        ParamSpec::knob ("input", "INPUT", 0.0f, -12.0f, 12.0f),
        withCentreMark (ParamSpec::knob ("bass", "BASS")),
        withCentreMark (ParamSpec::knob ("mid", "MID")),
        withCentreMark (ParamSpec::knob ("treble", "TREBLE")),
        ParamSpec::knob ("output", "OUTPUT", 0.0f, -12.0f, 12.0f),
    };
}

PanelTheme NamModel::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff23262b;
    t.panelBottom = 0xff121418;
    t.stripTop = 0xff2c3036;
    t.stripBottom = 0xff1a1d21;
    t.ink = 0xffe8ecef;
    t.titleInk = 0xffe8ecef;
    t.cap = 0xff3fb7a8;
    t.outline = 0x603fb7a8;
    t.kstyle = 3;
    return t;
}

void NamModel::prepare (double sampleRate, int)
{
    // A capture's input and output trims survive a re-preparation.
    this->sampleRate = sampleRate;
    reset();
}

void NamModel::reset()
{
}

void NamModel::process (float*, int)
{
    dirty = false;
}

} // namespace amp
