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

} // namespace amp
