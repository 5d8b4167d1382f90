#include "amp/models/Bass300Model.h"

namespace amp
{

std::string Bass300Model::description() const
{
    return "Late-60s American 300W bass head: 6550 power, 5-way midrange, ultra lo / ultra hi";
}

std::vector<ParamSpec> Bass300Model::params() const
{
    return {
        ParamSpec::knob ("gain", "GAIN", 4.0f),
        stacked (ParamSpec::toggleSwitch ("ultrahi", "ULTRA HI")),
        stacked (ParamSpec::toggleSwitch ("ultralo", "ULTRA LO")),
        ParamSpec::knob ("bass", "BASS", 6.0f),
        ParamSpec::knob ("midrange", "MIDRANGE"),
        asChoiceKnob (ParamSpec::choice ("freq", "FREQUENCY", { "220", "450", "800", "1.6K", "3K" }, 1)),
        ParamSpec::knob ("treble", "TREBLE"),
        ParamSpec::knob ("master", "MASTER"),
    };
}

PanelTheme Bass300Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff1d1d1f;
    t.panelBottom = 0xff0a0a0b;
    t.stripTop = 0xff1b1c1e;
    t.stripBottom = 0xff0f1011;
    t.ink = 0xffeeeeee;
    t.titleInk = 0xffd9dce0;
    t.cap = 0xffd4d6da;
    t.outline = 0x80c8ccd2;
    t.kstyle = 5;
    t.chromeFrame = true;
    return t;
}

void Bass300Model::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Bass300Model::reset()
{
}

void Bass300Model::process (float*, int)
{
    dirty = false;
}

} // namespace amp
