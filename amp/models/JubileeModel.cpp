#include "amp/models/JubileeModel.h"

namespace amp
{

std::string JubileeModel::description() const
{
    return "Late-80s British 100W: diode-clipped preamp, EL34 power amp";
}

std::vector<ParamSpec> JubileeModel::params() const
{
    return {
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::knob ("bass", "BASS"),
        ParamSpec::knob ("middle", "MIDDLE"),
        ParamSpec::knob ("treble", "TREBLE", 6.0f),
        ParamSpec::knob ("output", "OUTPUT MASTER"),
        ParamSpec::knob ("lead", "LEAD MASTER"),
        ParamSpec::knob ("gain", "INPUT GAIN", 6.0f),
        ParamSpec::choice ("mode", "MODE", { "CLEAN", "RHYTHM CLIP", "LEAD" }, 1),
        ParamSpec::choice ("power", "OUTPUT", { "100W", "50W" }, 0),
    };
}

PanelTheme JubileeModel::theme() const
{
    PanelTheme t;
    t.numbers = 1;
    return t;
}

void JubileeModel::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void JubileeModel::reset()
{
}

void JubileeModel::process (float*, int)
{
    dirty = false;
}

} // namespace amp
