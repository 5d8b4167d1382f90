#include "amp/models/SuperBass80Model.h"

namespace amp
{

std::string SuperBass80Model::description() const
{
    return "Early-80s British 100W bass head (JCM800 era): swept middle, slope control, no master volume, EL34";
}

std::vector<ParamSpec> SuperBass80Model::params() const
{
    return {
        ParamSpec::knob ("slope", "SLOPE"),
        withCentreMark (ParamSpec::knob ("bass", "BASS")),
        ParamSpec::knob ("middle", "MIDDLE", 6.0f),
        ParamSpec::knob ("frequency", "MID SWEEP"),
        withCentreMark (ParamSpec::knob ("treble", "TREBLE", 5.5f)),
        ParamSpec::knob ("volume", "VOLUME", 6.0f),
        ParamSpec::choice ("input", "INPUT", { "HIGH", "LOW" }, 0),
    };
}

PanelTheme SuperBass80Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff2a2a2c;
    t.panelBottom = 0xff0e0e0f;
    t.stripTop = 0xffe9cf86;
    t.stripBottom = 0xffbf9845;
    t.ink = 0xff17130c;
    t.titleInk = 0xfff2f0ea;
    t.cap = 0xffd9dadd;
    t.outline = 0x80e8e4d8;
    t.numbers = 1;
    return t;
}

void SuperBass80Model::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void SuperBass80Model::reset()
{
}

void SuperBass80Model::process (float*, int)
{
    dirty = false;
}

} // namespace amp
