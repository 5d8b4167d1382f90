#include "amp/models/Bass800Model.h"

namespace amp
{

std::string Bass800Model::description() const
{
    return "Early-80s American solid-state bass head: punchy and bright, voicing filters, 4-band EQ, growling boost";
}

std::vector<ParamSpec> Bass800Model::params() const
{
    return {
        ParamSpec::knob ("volume", "VOLUME", 4.0f),
        stacked (ParamSpec::toggleSwitch ("locut", "LO CUT")),
        stacked (ParamSpec::toggleSwitch ("contour", "MID CONTOUR")),
        stacked (ParamSpec::toggleSwitch ("hiboost", "HI BOOST")),
        withCentreMark (ParamSpec::knob ("treble", "TREBLE")),
        withCentreMark (ParamSpec::knob ("himid", "HI-MID")),
        withCentreMark (ParamSpec::knob ("lomid", "LO-MID")),
        withCentreMark (ParamSpec::knob ("bass", "BASS")),
        ParamSpec::knob ("boost", "LEVEL", 3.0f),
        ParamSpec::knob ("master", "MASTER"),
    };
}

PanelTheme Bass800Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff222326;
    t.panelBottom = 0xff0b0b0c;
    t.stripTop = 0xffb4b8bd;
    t.stripBottom = 0xff989ca2;
    t.ink = 0xff16171a;
    t.titleInk = 0xfff0f0ec;
    t.cap = 0xffd4d6da;
    t.outline = 0x60c8ccd2;
    t.kstyle = 4;
    t.groupBoxes = 1;
    t.sideHandles = true;
    t.switchesSideBySide = true;
    t.groups = {
                 { 0, 0, "VOLUME", 0x00000000 },
                 { 1, 1, "VOICING FILTERS", 0x00000000 },
                 { 2, 5, "ACTIVE EQUALIZATION", 0x00000000 },
                 { 6, 6, "BOOST", 0x00000000 },
                 { 7, 7, "MASTER VOLUME", 0x00000000 } };
    return t;
}

void Bass800Model::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Bass800Model::reset()
{
}

void Bass800Model::process (float*, int)
{
    dirty = false;
}

} // namespace amp
