#include "amp/models/Lead2203Model.h"

namespace amp
{

std::string Lead2203Model::description() const
{
    return "Early-80s British 100W master volume: cold-clipper preamp, EL34";
}

std::vector<ParamSpec> Lead2203Model::params() const
{
    return {
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::knob ("bass", "BASS"),
        ParamSpec::knob ("middle", "MIDDLE", 6.0f),
        ParamSpec::knob ("treble", "TREBLE", 6.0f),
        ParamSpec::knob ("master", "MASTER"),
        ParamSpec::knob ("preamp", "PRE-AMP", 6.0f),
        ParamSpec::choice ("input", "INPUT", { "HIGH", "LOW" }, 0),
    };
}

PanelTheme Lead2203Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff2a2a2c;
    t.panelBottom = 0xff0e0e0f;
    t.stripTop = 0xffe9cf86;
    t.stripBottom = 0xffbf9845;
    t.ink = 0xff17130c;
    t.titleInk = 0xfff2f0ea;
    t.cap = 0xffd8b864;
    t.outline = 0x80e8e4d8;
    t.numbers = 1;
    return t;
}

void Lead2203Model::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Lead2203Model::reset()
{
}

void Lead2203Model::process (float*, int)
{
    dirty = false;
}

} // namespace amp
