#include "amp/models/Black65Model.h"

namespace amp
{

std::string Black65Model::description() const
{
    return "Mid-60s American 22W combo: sparkling clean, spring reverb, tremolo, 6V6";
}

std::vector<ParamSpec> Black65Model::params() const
{
    return {
        ParamSpec::knob ("volume", "VOLUME", 4.0f),
        ParamSpec::knob ("treble", "TREBLE", 6.0f),
        ParamSpec::knob ("bass", "BASS", 4.0f),
        ParamSpec::knob ("reverb", "REVERB", 3.0f),
        ParamSpec::knob ("speed", "SPEED"),
        ParamSpec::knob ("intensity", "INTENSITY", 0.0f),
    };
}

PanelTheme Black65Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff1f1f21;
    t.panelBottom = 0xff0b0b0c;
    t.stripTop = 0xff262628;
    t.stripBottom = 0xff121213;
    t.ink = 0xfff2f0ea;
    t.titleInk = 0xfff2f0ea;
    t.cap = 0xffd0d3d8;
    t.outline = 0x60e8e8e8;
    t.kstyle = 1;
    t.chromeFrame = true;
    t.valuePopup = true;
    return t;
}

void Black65Model::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Black65Model::reset()
{
}

void Black65Model::process (float*, int)
{
    dirty = false;
}

} // namespace amp
