#include "amp/models/Crystal120Model.h"

namespace amp
{

std::string Crystal120Model::description() const
{
    return "Solid-state 2x60W stereo combo: crystal clean, stereo chorus, spring reverb";
}

std::vector<ParamSpec> Crystal120Model::params() const
{
    return {
        ParamSpec::knob ("volume", "VOLUME", 4.0f),
        ParamSpec::knob ("treble", "TREBLE"),
        ParamSpec::knob ("middle", "MIDDLE"),
        ParamSpec::knob ("bass", "BASS"),
        ParamSpec::knob ("distortion", "DISTORTION", 0.0f),
        ParamSpec::knob ("reverb", "REVERB", 3.0f),
        ParamSpec::knob ("speed", "SPEED", 3.0f),
        ParamSpec::knob ("depth", "DEPTH"),
        asChoiceKnob (ParamSpec::choice ("effect", "EFFECT", { "OFF", "CHORUS", "VIBRATO" }, 1)),
        ParamSpec::choice ("bright", "BRIGHT", { "OFF", "ON" }, 1),
    };
}

PanelTheme Crystal120Model::theme() const
{
    PanelTheme t;
    t.panelTop = 0xff1f1f21;
    t.panelBottom = 0xff0a0a0b;
    t.stripTop = 0xff2b2d30;
    t.stripBottom = 0xff1c1d20;
    t.ink = 0xfff1f2f3;
    t.titleInk = 0xfff1f2f3;
    t.cap = 0xffc9ccd1;
    t.outline = 0xa0c8ccd2;
    t.kstyle = 4;
    t.groupBoxes = 1;
    t.chromeFrame = true;
    t.groups = {
                 { 0, 5, "CHANNEL", 0x00000000 },
                 { 6, 8, "CHORUS", 0xff8e8052 } };
    return t;
}

void Crystal120Model::prepare (double sampleRate, int)
{
    this->sampleRate = sampleRate;
    loadDefaults (knobs, params());
    dirty = true;
    reset();
}

void Crystal120Model::reset()
{
}

void Crystal120Model::process (float*, int)
{
    dirty = false;
}

void Crystal120Model::processStereo (float*, float*, int)
{
    dirty = false;
}

} // namespace amp
