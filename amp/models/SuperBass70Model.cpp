#include "amp/models/SuperBass70Model.h"

namespace amp
{

std::string SuperBass70Model::description() const
{
    return "70s British 100W bass head: the plexi's fatter, smoother sibling, no bright cap, EL34";
}

std::vector<ParamSpec> SuperBass70Model::params() const
{
    return {
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::knob ("bass", "BASS", 4.0f),
        ParamSpec::knob ("middle", "MIDDLE", 7.0f),
        ParamSpec::knob ("treble", "TREBLE", 7.0f),
        ParamSpec::knob ("vol1", "VOLUME I", 6.0f),
        ParamSpec::knob ("vol2", "VOLUME II", 7.0f),
        ParamSpec::choice ("ch", "INPUT", { "I", "II", "JUMPED" }, 2),
    };
}
PanelTheme SuperBass70Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff2c2622;
    t.panelBottom = 0xff120f0d;
    t.stripTop = 0xfff6e2a2;
    t.stripBottom = 0xffd8b25a;
    t.ink = 0xff1b140a;
    t.titleInk = 0xfff3ead2;
    t.cap = 0xffe2c36f;
    t.outline = 0xccf3ead2;
    t.numbers = 2;
    return t;
}

void SuperBass70Model::prepare (double rate, int)
{
    sampleRate = rate;
    circuit.prepare (rate);
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void SuperBass70Model::reset()
{
    circuit.reset (knobs);
    dirty = false;
}

void SuperBass70Model::process (float* samples, int n)
{
    if (dirty)
        updateTargets();
    circuit.process (samples, n, cabinet);
}

} // namespace amp
